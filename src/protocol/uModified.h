#pragma once
// Whether the project holds changes that its file does not. The editors' common write paths set
// it (property rows, edit-mode moves, deletions and new instruments, worksheet tabs, interface
// settings); new, open and a successful save clear it. User-interface thread only.

namespace skopra {

inline bool ProjectModified = false;

inline void MarkModified() { ProjectModified = true; }
inline void ClearModified() { ProjectModified = false; }

} // namespace skopra
