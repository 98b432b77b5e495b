# The version and the build date as the program shows them (about box, skopra --version). The
# date is taken when the build is configured, not per compile, so the compiler cache stays valid;
# SOURCE_DATE_EPOCH, when set, fixes it for reproducible packages.
string(TIMESTAMP SKOPRA_BUILD_DATE "%Y-%m-%d" UTC)
configure_file(${CMAKE_CURRENT_LIST_DIR}/uVersion.h.in ${PROJECT_BINARY_DIR}/generated/uVersion.h @ONLY)
add_library(skopra_version INTERFACE)
target_include_directories(skopra_version INTERFACE ${PROJECT_BINARY_DIR}/generated)
