// The records a child of corvalume-sandbox sends its parent on its report
// channel: a letter, the payload's length in decimal, a colon, the payload.
// Whatever the payload holds (a module's text, new lines, NULs), the
// parent reads back exactly the records that were sent.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace cli {

inline std::string record(char tag, const std::string &payload) {
    return std::string(1, tag) + std::to_string(payload.size()) + ":" + payload;
}

// The records in `bytes`, up to the first that is not whole.
inline std::vector<std::pair<char, std::string>> records(const std::string &bytes) {
    std::vector<std::pair<char, std::string>> out;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const char tag = bytes[at++];
        std::size_t length = 0, digits = 0;
        while (at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9' && digits < 9) {
            length = length * 10 + static_cast<std::size_t>(bytes[at++] - '0');
            ++digits;
        }
        if (digits == 0 || at >= bytes.size() || bytes[at] != ':' || bytes.size() - at - 1 < length)
            break;
        out.emplace_back(tag, bytes.substr(at + 1, length));
        at += 1 + length;
    }
    return out;
}

// Whether `bytes` are more or other than a child of ours writes: whole
// records with at most one verdict ("P", "F" or "S"), and that one last.
// A record forged from inside the module, a length that runs past the
// end, bytes after the verdict: the channel is not the child's word.
inline bool corrupted_report(const std::string &bytes) {
    const auto list = records(bytes);
    std::size_t size = 0, verdicts = 0;
    for (const auto &[tag, payload] : list) {
        size += record(tag, payload).size();
        verdicts += tag == 'P' || tag == 'F' || tag == 'S';
    }
    const char last = list.empty() ? 0 : list.back().first;
    const bool verdict_last = last == 'P' || last == 'F' || last == 'S';
    return size != bytes.size() || verdicts > 1 || (verdicts == 1 && !verdict_last);
}

// Text as one printable line: control characters and bytes that are not
// ASCII as escapes, so that no text of a module can start a line of ours.
inline std::string escaped(const std::string &text) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c < 0x20 || c >= 0x7f)
            out += std::string("\\x") + hex[c >> 4] + hex[c & 15];
        else
            out += ch;
    }
    return out;
}

} // namespace cli
