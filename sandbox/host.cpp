// The sandbox host's services and its record of the module's calls.
#include "sandbox/host.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "host/shader.h"
#include "sandbox/sample.h"
#include "sandbox/trace.h"

namespace sandbox {
namespace {

// Positions of the service records that the module has no business calling.
template <int Service, int Position> void trap() {
    // Indexed by the Service argument: 0 message service, 1 item-info service, 2 panel services, 3
    // a control, the same numbers the constructor and add_control pass to fill_traps.
    static constexpr const char *names[] = {SERVICE_MESSAGES, SERVICE_ITEM_INFO, SERVICE_PANELS,
                                            "control"};
    // A trap only records the call and returns; for example trap<2, 11> adds the panel service
    // name followed by " position 11" to the unexpected calls.
    Host::current().report(std::string(names[Service]) + " position " + std::to_string(Position));
}

// Fills slots[i] with the trap for position First + i.
template <int Service, int First, int... I>
void fill_traps(void **slots, std::integer_sequence<int, I...>) {
    ((slots[I] = reinterpret_cast<void *>(&trap<Service, First + I>)), ...);
}

// Service records with room after the positions the module may use; each
// unused position holds a trap.
struct MessageRecord {
    MessageService service;
    // Positions 3 to 8: the constructor fills them as fill_traps<0, 3> over six slots.
    void *tail[6];
};

struct ItemInfoRecord {
    ItemInfoService service;
    // Positions 3 to 16, filled as fill_traps<1, 3> over fourteen slots.
    void *tail[14];
};

struct PanelRecord {
    PanelServices services;
    // Positions 14 to 21, after the lookup at 13; the constructor fills them as fill_traps<2, 14>
    // over eight slots.
    void *tail[8];
};

// One per control handed to the module: the module gets &control, and checked finds the slot again
// by comparing that address.
struct ControlSlot {
    Control control;
    void *tail[4];
    // Points into the host's PanelLog controls deque, whose elements stay in place as add_control
    // appends more.
    PanelControl *log;
};

// File-scope rather than Host members, so each constructor resets and refills them; the module
// reaches them through the addresses lookup returns.
MessageRecord message_record;
ItemInfoRecord item_record;
PanelRecord panel_record;
// Snapshots taken at the end of the constructor, compared byte for byte by check_record and
// changed_record.
PanelRecord panel_pristine; // the record as the host hands it over
MessageRecord message_pristine;
ItemInfoRecord item_pristine;
std::deque<ControlSlot> control_slots;

// Text for the log: a quoted string or null.
std::string quoted(const char *text) { return text ? "\"" + std::string(text) + "\"" : "null"; }

} // namespace

// Static functions whose signatures match the record slots; each reaches the live host through
// current().
struct Host::Entries {
    // Log text for an identifier: "null", "light 2" for the third light, or a note that it is not
    // one of the host's lights.
    static std::string item(Host &host, ItemId item) {
        if (!item)
            return "null";
        const int index = host.light_index(item);
        return index < 0 ? "an unknown item" : "light " + std::to_string(index);
    }

    static void *lookup(const char *name, int use) {
        Host &host = current();
        if (Sample::active())
            host.report("lookup during evaluate");
        if (use != 0)
            host.report("lookup with use " + std::to_string(use));
        const std::string service = name ? name : "(null)";
        bool withdrawn;
        {
            std::lock_guard<std::mutex> lock(host.mutex_);
            // Every name is recorded, withdrawn and unknown ones included, with "(null)" for a
            // null pointer.
            host.lookups_.push_back(service);
            withdrawn = host.withdrawn_.count(service) != 0;
        }
        trace::note_with([&] {
            return "lookup(" + quoted(name) + ", " + std::to_string(use) + ")" +
                   (withdrawn ? " -> null, withdrawn" : "");
        });
        if (withdrawn)
            return nullptr;
        // The record's address is that of its service, the first member, so the module reads the
        // service with the trap tail right after it.
        if (service == SERVICE_MESSAGES)
            return &message_record;
        if (service == SERVICE_ITEM_INFO)
            return &item_record;
        if (service == SERVICE_PANELS)
            return &panel_record;
        host.report("lookup of unknown service " + service);
        return nullptr;
    }

    static void error(const char *first, const char *second) {
        Host &host = current();
        trace::note_with(
            [&] { return "message error(" + quoted(first) + ", " + quoted(second) + ")"; });
        std::lock_guard<std::mutex> lock(host.mutex_);
        host.messages_.push_back({first ? first : "(null)", second ? second : "(null)"});
    }

    static ItemId first(int kind, ItemId parent) {
        Host &host = current();
        // An unexpected kind or a parent is reported, yet the walk still starts at the first
        // light.
        if (kind != ITEM_LIGHT || parent)
            host.report("item first with kind " + std::to_string(kind) +
                        (parent ? " and a parent" : ""));
        if (Sample *sample = Sample::active())
            ++sample->first_calls;
        // An item identifier is the address of a Light in host.lights; light_index maps it back by
        // its offset.
        ItemId found = host.lights.empty() ? nullptr : &host.lights.front();
        trace::note_with([&] {
            return "items first(" + std::to_string(kind) + ", " + item(host, parent) + ") -> " +
                   item(host, found);
        });
        return found;
    }

    static ItemId next(ItemId item_) {
        Host &host = current();
        if (Sample *sample = Sample::active())
            ++sample->next_calls;
        const int index = host.light_index(item_);
        if (index < 0) {
            host.report("item next with an unknown item");
            return nullptr;
        }
        // Example: Light is 64 bytes, so an item at lights.data() + 128 has index 2; with three
        // lights, following is 3, not below the size, and the walk ends with null.
        const std::size_t following = static_cast<std::size_t>(index) + 1;
        ItemId found = following < host.lights.size() ? &host.lights[following] : nullptr;
        trace::note_with(
            [&] { return "items next(" + item(host, item_) + ") -> " + item(host, found); });
        return found;
    }

    // At every panel call: the services record as the module left it holds
    // the host's entries still; position 13, the lookup, is the module's
    // to fill.
    static void check_record(Host &host) {
        // Compares a copy whose position 13 is reset to the pristine value, so only the lookup the
        // module may store there is exempt.
        PanelRecord now = panel_record;
        now.services.global_lookup = panel_pristine.services.global_lookup;
        if (std::memcmp(&now, &panel_pristine, sizeof now) != 0)
            host.report("the panel services record was changed beyond its lookup");
    }

    static Panel create_panel(const char *title, PanelServices *services) {
        Host &host = current();
        check_record(host);
        // The module must pass back the address of the services inside the record that lookup
        // returned.
        if (services != &panel_record.services)
            host.report("create_panel without the services record");
        // The host's lookup belongs in the record once there is a panel.
        if (panel_record.services.global_lookup)
            host.report("the lookup was stored in the panel services before create_panel");
        // The title is logged before the scripted failure, so a failed create shows in titles but
        // not in created.
        host.panel_log_.titles.push_back(title ? title : "(null)");
        trace::note_with([&] {
            return "panel create(" + quoted(title) + ")" +
                   (host.panel.fail_create ? " -> null" : "");
        });
        if (host.panel.fail_create)
            return nullptr;
        ++host.panel_log_.created;
        // There is one panel identity, the address of panel_token_; is_panel accepts nothing else.
        return &host.panel_token_;
    }

    static bool is_panel(Host &host, Panel panel, const char *what) {
        if (panel == &host.panel_token_)
            return true;
        host.report(std::string(what) + " on an unknown panel");
        return false;
    }

    static void destroy_panel(Panel panel) {
        Host &host = current();
        check_record(host);
        trace::note_with([] { return std::string("panel destroy"); });
        if (is_panel(host, panel, "destroy_panel"))
            ++host.panel_log_.destroyed;
    }

    static int open(Panel panel, int flags) {
        Host &host = current();
        check_record(host);
        if (!is_panel(host, panel, "open"))
            return 0;
        host.panel_log_.open_flags.push_back(flags);
        trace::note_with([&] {
            return "panel open(" + std::to_string(flags) + ") -> " +
                   (host.panel.accept ? "1, accepted" : "0, cancelled");
        });
        return host.panel.accept ? 1 : 0;
    }

    static Control *add_control(Panel panel, const char *type, ControlDescription *description,
                                const char *label) {
        Host &host = current();
        check_record(host);
        if (!is_panel(host, panel, "add_control"))
            return nullptr;
        PanelLog &log = host.panel_log_;
        // add_calls counts every call, failing ones included; with fail_control 2 the second call
        // returns null, and 0 never matches because the count is at least 1 here.
        const bool fails = ++log.add_calls == host.panel.fail_control;
        trace::note_with([&] {
            return "panel add_control(" + quoted(type) + ", " + quoted(label) + ")" +
                   (fails ? " -> null" : "");
        });
        if (fails)
            return nullptr;
        PanelControl &control = log.controls.emplace_back();
        control.type = type ? type : "(null)";
        control.label = label ? label : "(null)";
        if (description)
            control.description = *description;
        // Laid out like the service records: position 1 a trap, get and set in their fields,
        // positions 4 to 7 traps.
        ControlSlot &slot = control_slots.emplace_back();
        slot.control.position1 = reinterpret_cast<void *>(&trap<3, 1>);
        slot.control.get = get;
        slot.control.set = set;
        fill_traps<3, 4>(slot.tail, std::make_integer_sequence<int, 4>{});
        slot.log = &control;
        return &slot.control;
    }

    static PanelControl *checked(Host &host, Control *control, int attribute,
                                 const ControlValue *value, const char *what) {
        // A wrong attribute is only reported; a missing or non-float value record stops the call,
        // since value->value would be read or written.
        if (attribute != CONTROL_VALUE)
            host.report(std::string(what) + " of attribute " + std::to_string(attribute));
        if (!value || value->type != VALUE_FLOAT) {
            host.report(std::string(what) + " without a floating-point value record");
            return nullptr;
        }
        // Linear search by address over every slot made since the constructor.
        for (ControlSlot &slot : control_slots)
            if (&slot.control == control)
                return slot.log;
        host.report(std::string(what) + " on an unknown control");
        return nullptr;
    }

    static void get(Control *control, int attribute, ControlValue *value) {
        Host &host = current();
        PanelControl *log = checked(host, control, attribute, value, "get");
        if (!log)
            return;
        ++log->reads;
        // A typed value for the label wins; otherwise the last value set is shown; with neither,
        // value->value stays as the module passed it. Example: typed {"Gloss", 0.4} gives 0.4 even
        // after set 0.7.
        const auto typed = host.panel.typed.find(log->label);
        if (typed != host.panel.typed.end())
            value->value = typed->second;
        else if (!log->shown.empty())
            value->value = log->shown.back();
        trace::note_with([&] {
            return "control " + quoted(log->label.c_str()) + " get -> " +
                   trace::number(value->value);
        });
    }

    static void set(Control *control, int attribute, ControlValue *value) {
        Host &host = current();
        if (PanelControl *log = checked(host, control, attribute, value, "set")) {
            log->shown.push_back(value->value);
            trace::note_with([&] {
                return "control " + quoted(log->label.c_str()) + " set " +
                       trace::number(value->value);
            });
        }
    }
};

Host::Host() {
    // Only one host may be alive, since the entries find it through the static current_.
    if (current_)
        throw std::logic_error("one sandbox host at a time");
    current_ = this;

    // Each record is reset and refilled, because file-scope records keep whatever an earlier host
    // or module left.
    message_record = {};
    message_record.service.position1 = reinterpret_cast<void *>(&trap<0, 1>);
    message_record.service.error = Entries::error;
    fill_traps<0, 3>(message_record.tail, std::make_integer_sequence<int, 6>{});

    item_record = {};
    item_record.service.first = Entries::first;
    item_record.service.next = Entries::next;
    fill_traps<1, 3>(item_record.tail, std::make_integer_sequence<int, 14>{});

    panel_record = {};
    PanelServices &panels = panel_record.services;
    panels.create_panel = Entries::create_panel;
    panels.destroy_panel = Entries::destroy_panel;
    panels.open = Entries::open;
    panels.add_control = Entries::add_control;
    fill_traps<2, 4>(panels.positions4to8, std::make_integer_sequence<int, 5>{});
    fill_traps<2, 10>(panels.positions10to12, std::make_integer_sequence<int, 3>{});
    fill_traps<2, 14>(panel_record.tail, std::make_integer_sequence<int, 8>{});
    // The snapshots are taken only after every slot is filled, so any later difference is the
    // module's doing.
    panel_pristine = panel_record;
    message_pristine = message_record;
    item_pristine = item_record;
    // Slots from an earlier host point at that host's log, so they are dropped.
    control_slots.clear();
}

Host::~Host() { current_ = nullptr; }

// Checks in a fixed order and returns the first record that differs; the panel record gets the
// same lookup exemption as check_record.
const char *Host::changed_record() {
    if (std::memcmp(&message_record, &message_pristine, sizeof message_record) != 0)
        return "message service record";
    if (std::memcmp(&item_record, &item_pristine, sizeof item_record) != 0)
        return "item-info service record";
    PanelRecord now = panel_record;
    now.services.global_lookup = panel_pristine.services.global_lookup;
    if (std::memcmp(&now, &panel_pristine, sizeof now) != 0)
        return "panel services record";
    return nullptr;
}

GlobalLookup Host::lookup() const { return Entries::lookup; }

void Host::withdraw(const std::string &service) {
    std::lock_guard<std::mutex> lock(mutex_);
    withdrawn_.insert(service);
}

int Host::activate(const ServerRecord &server, int version, void *local) {
    // Both start null, so after the call a non-null position 13 can only be a store made during
    // this activation.
    panel_log_.stored_lookup = nullptr;
    panel_record.services.global_lookup = nullptr;
    // Panels created before the call, to tell whether this activation created one.
    const int created = panel_log_.created;
    trace::note_with([&] {
        return "activate " + quoted(server.class_name) + " " + quoted(server.server_name) +
               " version " + std::to_string(version);
    });
    const int result = server.activate(version, lookup(), local, nullptr);
    trace::note_with([&] { return "activate returned " + std::to_string(result); });
    panel_log_.stored_lookup = panel_record.services.global_lookup;
    if (panel_log_.stored_lookup && panel_log_.created == created)
        report("the lookup was stored in the panel services, but no panel was created");
    return result;
}

// Each accessor returns a copy taken under the lock, so the caller's copy is untouched by later
// appends.
std::vector<Message> Host::messages() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
}

std::vector<std::string> Host::lookups() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lookups_;
}

std::vector<std::string> Host::unexpected() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return unexpected_;
}

// Callable from any entry or trap; each call appends one line, duplicates included.
void Host::report(const std::string &what) {
    trace::note_with([&] { return "unexpected: " + what; });
    std::lock_guard<std::mutex> lock(mutex_);
    unexpected_.push_back(what);
}

} // namespace sandbox
