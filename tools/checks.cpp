// What corvalume-sandbox check verifies: the list of checks, in the order
// they run.  Each runs in a fresh child process, so it may load the module
// and crash freely; the checks themselves live in tools/checks/, one file
// per area.
#include "tools/checks.h"

#include "tools/checks/common.h"

namespace checks {

const std::vector<Check> &all() {
    static const std::vector<Check> list = {
        {"load", load},
        {"exports", exports},
        {"imports", imports, true},
        {"record", record},
        {"servers", servers},
        {"version", version},
        {"services", services},
        {"lifecycle", lifecycle},
        {"copy", copy},
        {"describe", describe},
        {"state-binary", state_binary},
        {"state-text", state_text},
        {"evaluate", evaluate},
        {"threads", threads},
#if defined(__i386__)
        {"stack", stack},
#endif
        {"panel", panel},
        {"hostile-state", hostile_state, true},
    };
    return list;
}

} // namespace checks
