// Runs a fuzz target without libFuzzer: a few fixed inputs, seeded random ones, and every file
// below the folders given on the command line. A target's own checks abort on a fault.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

int Run(const std::string& input) {
    return LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
}

} // namespace

int main(int argc, char** argv) {
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    int runs = 0;
    for (const char* s : {"", "#", ";", "#5F12,3;", "#25STest;", "#0Sclear;", "##5F1;;", "#5+1", "msgid \"\"\n"}) {
        Run(s);
        ++runs;
    }
    // Random bytes and random mixtures of the characters the parsers care about.
    std::mt19937 rng(20261215);
    const std::string alphabet = "#;FS0123456789,.-+*/()\"\\ \n\tabcxyz=_";
    for (int i = 0; i < 2000; ++i) {
        std::string input(rng() % 300, '\0');
        const bool bytes = i % 2 == 0;
        for (char& c : input)
            c = bytes ? char(rng() & 0xff) : alphabet[rng() % alphabet.size()];
        Run(input);
        ++runs;
    }
    for (int a = 1; a < argc; ++a) {
        std::error_code ec;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(argv[a], ec)) {
            if (!entry.is_regular_file())
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            Run(std::string(std::istreambuf_iterator<char>(in), {}));
            ++runs;
        }
    }
    std::printf("%d inputs\n", runs);
    std::fflush(stdout);
    // A target's static objects (an application object) would be torn down after the libraries
    // they use; the process ends here without that.
    std::_Exit(0);
}
