/*
 * Finds one named function among a loaded PE image's imports from one library and swaps its import
 * address table slot for another pointer. It follows the DOS header to the NT headers and the
 * import directory, then walks the import descriptors until one has a zero Name, matching library
 * names case-insensitively and function names exactly. Imports by ordinal are skipped. The slot is
 * made writable only for the one store, and its earlier protection is put back.
 */
#include "sandbox/imports.h"

#if defined(_WIN32)
#include <cstring>
#include <windows.h>

namespace sandbox {

void *replace_import(void *module, const std::string &dll, const char *function,
                     void *replacement) {
    auto *base = static_cast<unsigned char *>(module);
    const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY &directory =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    // An image with no import directory returns null, the same answer as for a function it does
    // not import.
    if (!directory.VirtualAddress)
        return nullptr;
    for (auto *d =
             reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR *>(base + directory.VirtualAddress);
         d->Name; ++d) {
        if (_stricmp(reinterpret_cast<const char *>(base + d->Name), dll.c_str()) != 0)
            continue;
        // Names come from OriginalFirstThunk when present, because the FirstThunk slots hold
        // resolved addresses once loaded; the two arrays are walked in step.
        const auto *names = reinterpret_cast<const IMAGE_THUNK_DATA *>(
            base + (d->OriginalFirstThunk ? d->OriginalFirstThunk : d->FirstThunk));
        auto *slots = reinterpret_cast<IMAGE_THUNK_DATA *>(base + d->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            const auto *by_name =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME *>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char *>(by_name->Name), function) != 0)
                continue;
            DWORD protection;
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE,
                           &protection);
            void *original = reinterpret_cast<void *>(slots->u1.Function);
            slots->u1.Function = reinterpret_cast<decltype(slots->u1.Function)>(replacement);
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection, &protection);
            // Returns at the first match, so a second descriptor for the same library is left
            // unchanged.
            return original;
        }
    }
    return nullptr;
}

} // namespace sandbox
#endif
