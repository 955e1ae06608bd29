// Reading the dynamic symbols of an ELF file and the export and import
// tables of a PE file, with every offset checked against the file's size.
#include "sandbox/binary.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "sandbox/utf8.h"
#if defined(_WIN32)
#include <filesystem>
#endif

namespace sandbox {
namespace {

// Holds the whole file in memory. Every read is checked against its size and throws
// std::runtime_error rather than reading past the end.
class Bytes {
  public:
    explicit Bytes(const std::string &file) {
#if defined(_WIN32)
        std::ifstream in(std::filesystem::path(widen(file)), std::ios::binary);
#else
        std::ifstream in(file, std::ios::binary);
#endif
        if (!in)
            throw std::runtime_error("cannot open " + file);
        data_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::uint64_t size() const { return data_.size(); }
    // The test never forms offset + sizeof(T), so it cannot wrap. memcpy reads unaligned fields,
    // in host byte order.
    template <class T> T at(std::uint64_t offset) const {
        if (offset > data_.size() || data_.size() - offset < sizeof(T))
            throw std::runtime_error("truncated or damaged file");
        T v;
        std::memcpy(&v, data_.data() + static_cast<std::size_t>(offset), sizeof v);
        return v;
    }
    // Reads up to the NUL. An offset at or past the end, or a name that runs to the end, throws.
    std::string text(std::uint64_t offset) const {
        std::string s;
        for (; offset < data_.size() && data_[static_cast<std::size_t>(offset)]; ++offset)
            s += data_[static_cast<std::size_t>(offset)];
        if (offset >= data_.size())
            throw std::runtime_error("unterminated name");
        return s;
    }

  private:
    std::vector<char> data_;
};

constexpr std::uint32_t sht_dynamic = 6;
constexpr std::uint32_t sht_dynsym = 11;
constexpr std::int64_t dt_needed = 1;

Linkage read_elf(const Bytes &b) {
    Linkage l;
    // Byte 4 is the file's class, 2 for 64-bit. The section header offset, entry size and count
    // then sit at class-dependent offsets.
    const bool wide = b.at<std::uint8_t>(4) == 2;
    l.format = wide ? "ELF64" : "ELF32";
    const std::uint16_t machine = b.at<std::uint16_t>(18);
    l.machine = machine == 3 ? "i386" : machine == 62 ? "x86-64" : std::to_string(machine);
    const std::uint64_t shoff = wide ? b.at<std::uint64_t>(0x28) : b.at<std::uint32_t>(0x20);
    const std::uint16_t shentsize = b.at<std::uint16_t>(wide ? 0x3a : 0x2e);
    const std::uint16_t shnum = b.at<std::uint16_t>(wide ? 0x3c : 0x30);

    struct Section {
        std::uint32_t type, link;
        std::uint64_t offset, size, entsize;
    };
    // Reads type, link, offset, size and entry size from the header at shoff + i shentsize, at the
    // 32- or 64-bit layout's offsets.
    auto section = [&](std::uint64_t i) {
        const std::uint64_t h = shoff + i * shentsize;
        if (wide)
            return Section{b.at<std::uint32_t>(h + 4), b.at<std::uint32_t>(h + 40),
                           b.at<std::uint64_t>(h + 24), b.at<std::uint64_t>(h + 32),
                           b.at<std::uint64_t>(h + 56)};
        return Section{b.at<std::uint32_t>(h + 4), b.at<std::uint32_t>(h + 24),
                       b.at<std::uint32_t>(h + 16), b.at<std::uint32_t>(h + 20),
                       b.at<std::uint32_t>(h + 36)};
    };
    for (std::uint64_t i = 0; i < shnum; ++i) {
        const Section s = section(i);
        if (s.type != sht_dynsym && s.type != sht_dynamic)
            continue;
        // Both kinds name their string table through link. A zero entry size would make the entry
        // count below divide by zero.
        if (s.link >= shnum || s.entsize == 0)
            throw std::runtime_error("damaged section table");
        const std::uint64_t strings = section(s.link).offset;
        for (std::uint64_t e = 0; e < s.size / s.entsize; ++e) {
            const std::uint64_t at = s.offset + e * s.entsize;
            if (s.type == sht_dynamic) {
                // A dynamic entry is a tag and a value, with the 32-bit tag sign-extended. For a
                // needed library, the value is an offset into the linked string table.
                const std::int64_t tag = wide ? b.at<std::int64_t>(at) : b.at<std::int32_t>(at);
                const std::uint64_t value =
                    wide ? b.at<std::uint64_t>(at + 8) : b.at<std::uint32_t>(at + 4);
                if (tag == dt_needed)
                    l.libraries.insert(b.text(strings + value));
                continue;
            }
            const std::uint32_t name = b.at<std::uint32_t>(at);
            const std::uint8_t info = b.at<std::uint8_t>(at + (wide ? 4 : 12));
            // The name offset comes first in both layouts, then info and section index at 4 and 6
            // (64-bit) or 12 and 14 (32-bit).
            const std::uint16_t index = b.at<std::uint16_t>(at + (wide ? 6 : 14));
            const int bind = info >> 4; // 1 global, 2 weak
            // Unnamed and local symbols are skipped, which also drops the table's leading null
            // entry. Section index 0 means undefined, so that symbol is an import and any other is
            // an export.
            if (name == 0 || (bind != 1 && bind != 2))
                continue;
            (index == 0 ? l.imports : l.exports).insert(b.text(strings + name));
        }
    }
    return l;
}

Linkage read_pe(const Bytes &b, std::uint32_t pe) {
    Linkage l;
    // The COFF header follows the four-byte signature at pe: machine at +4, section count at +6,
    // optional header size at +20, and the optional header itself at +24.
    const std::uint16_t machine = b.at<std::uint16_t>(pe + 4);
    l.machine = machine == 0x14c ? "i386" : machine == 0x8664 ? "x86-64" : std::to_string(machine);
    const std::uint16_t sections = b.at<std::uint16_t>(pe + 6);
    const std::uint16_t optional_size = b.at<std::uint16_t>(pe + 20);
    const std::uint64_t optional = pe + 24;
    if (b.at<std::uint16_t>(optional) != 0x10b)
        throw std::runtime_error("not a PE32 file");
    l.format = "PE32";
    const std::uint64_t table = optional + optional_size;

    // Relative virtual address to file offset, through the section table.
    auto offset = [&](std::uint32_t rva) -> std::uint64_t {
        // Each 40-byte section header gives its address at +12, raw size at +16 and file offset at
        // +20. An address matches when it lies inside that span.
        for (std::uint16_t i = 0; i < sections; ++i) {
            const std::uint64_t s = table + 40u * i;
            const std::uint32_t address = b.at<std::uint32_t>(s + 12);
            const std::uint32_t size = b.at<std::uint32_t>(s + 16);
            if (rva >= address && rva - address < size)
                return b.at<std::uint32_t>(s + 20) + std::uint64_t{rva - address};
        }
        throw std::runtime_error("address outside every section");
    };

    // These are PE32 data directory entries: the export table at +96 and the import table at +104;
    // zero means absent.
    const std::uint32_t exports = b.at<std::uint32_t>(optional + 96);
    if (exports) {
        const std::uint64_t dir = offset(exports);
        // The export directory holds its name count at +24 and its array of name addresses at +32.
        const std::uint32_t count = b.at<std::uint32_t>(dir + 24);
        const std::uint64_t names = offset(b.at<std::uint32_t>(dir + 32));
        for (std::uint32_t i = 0; i < count; ++i)
            l.exports.insert(b.text(offset(b.at<std::uint32_t>(names + 4u * i))));
    }
    const std::uint32_t imports = b.at<std::uint32_t>(optional + 104);
    if (imports) {
        // Import descriptors are 20 bytes, with the DLL name's address at +12; a zero name ends
        // the list.
        for (std::uint64_t d = offset(imports);; d += 20) {
            const std::uint32_t name = b.at<std::uint32_t>(d + 12);
            if (name == 0)
                break;
            const std::string dll = b.text(offset(name));
            l.libraries.insert(dll);
            // The lookup table at +0 comes first, falling back to the address table at +16 when it
            // is zero.
            std::uint32_t thunks = b.at<std::uint32_t>(d);
            if (!thunks)
                thunks = b.at<std::uint32_t>(d + 16);
            for (std::uint64_t t = offset(thunks);; t += 4) {
                const std::uint32_t entry = b.at<std::uint32_t>(t);
                if (!entry)
                    break;
                // An entry with the top bit set imports by ordinal, recorded as dll!#n with n its
                // low 16 bits. Otherwise the entry addresses a 2-byte hint followed by the name.
                if (entry & 0x80000000u)
                    l.imports.insert(dll + "!#" + std::to_string(entry & 0xffff));
                else
                    l.imports.insert(b.text(offset(entry) + 2));
            }
        }
    }
    return l;
}

} // namespace

Linkage read_linkage(const std::string &file) {
    const Bytes b(file);
    // A file shorter than the magic throws from at. In an MZ file, the field at 0x3c gives the PE
    // signature's offset.
    if (b.at<std::uint32_t>(0) == 0x464c457fu) // "\x7fELF"
        return read_elf(b);
    if (b.at<std::uint16_t>(0) == 0x5a4d) { // "MZ"
        const std::uint32_t pe = b.at<std::uint32_t>(0x3c);
        if (b.at<std::uint32_t>(pe) == 0x00004550u) // "PE\0\0"
            return read_pe(b, pe);
    }
    throw std::runtime_error(file + " is neither an ELF nor a PE file");
}

} // namespace sandbox

namespace sandbox {

bool is_c_runtime(const std::string &library) {
    static const std::set<std::string> runtime = {"libc.so.6", "libm.so.6", "KERNEL32.dll",
                                                  "msvcrt.dll"};
    return runtime.count(library) > 0;
}

bool is_maths_function(const std::string &symbol) {
    static const std::set<std::string> names = {
        "pow",  "powf",  "powl",  "exp",  "expf", "exp2", "expm1", "log",   "logf",
        "log2", "log10", "log1p", "sin",  "sinf", "cos",  "cosf",  "tan",   "asin",
        "acos", "atan",  "atan2", "sinh", "cosh", "tanh", "cbrt",  "hypot", "sincos"};
    // Everything from the first '@' is cut before matching, so a versioned symbol matches its
    // plain name. Without an '@', find gives npos and the whole name is kept.
    return names.count(symbol.substr(0, symbol.find('@'))) > 0;
}

} // namespace sandbox
