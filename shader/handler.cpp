// The shader server's activation, its operation table and the simple
// operations on instances.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "decimal/decimal.h"
#include "math/pair.h"
#include "shader/instance.h"
#include "shader/shader.h"

namespace corvalume {

// Null until activate_handler stores its lookup; evaluate returns without shading while it is
// null.
std::atomic<const ItemInfoService *> item_info{nullptr};

namespace {

// Returns null if malloc fails. Only the two parameters are set, so description holds whatever
// malloc left until describe writes it.
Instance create() noexcept {
    auto *instance = static_cast<ShaderInstance *>(std::malloc(sizeof(ShaderInstance)));
    if (instance) {
        instance->roughness = DEFAULT_ROUGHNESS;
        instance->sheen = DEFAULT_SHEEN;
    }
    return instance;
}

void destroy(Instance instance) noexcept { std::free(instance); }

ErrorText copy(Instance from, Instance to) noexcept {
    // A null instance, or copying an instance onto itself, does nothing. Otherwise the whole
    // struct is copied, description buffer included.
    if (from && to && from != to)
        std::memcpy(to, from, sizeof(ShaderInstance));
    return nullptr;
}

ErrorText no_error() noexcept { return nullptr; }

void nothing() noexcept {}

int flags() noexcept { return SHADER_FLAGS; }

std::uint64_t bits(const double &value) {
    std::uint64_t b;
    std::memcpy(&b, &value, sizeof b);
    return b;
}

// Two numbers of at most 13 characters each: far within the buffer.
const char *describe(Instance instance) noexcept {
    // Builds the text in the instance's own buffer, so each call overwrites the last and the
    // returned pointer stays valid while the instance lives. The fixed pieces are copied without
    // their NULs and format_general writes none, hence the closing NUL.
    static constexpr char head[] = "Corvalume:roughness:";
    static constexpr char middle[] = " sheen: ";
    ShaderInstance *self = as_instance(instance);
    char *p = self->description;
    std::memcpy(p, head, sizeof head - 1);
    p = format_general(p + sizeof head - 1, bits(self->roughness));
    std::memcpy(p, middle, sizeof middle - 1);
    p = format_general(p + sizeof middle - 1, bits(self->sheen));
    *p = '\0';
    return self->description;
}

} // namespace

int activate_handler(int version, GlobalLookup global_lookup, void *local, void *) noexcept {
    if (version != ACTIVATE_VERSION)
        return ACTIVATE_BAD_VERSION;

    math::choose_quick_pass(true);
    // The table is filled before the service lookups, so it is complete even when activation then
    // fails.
    auto *table = static_cast<ShaderOperations *>(local);
    table->create = create;
    table->destroy = destroy;
    table->copy = copy;
    table->load = load;
    table->save = save;
    table->position6 = no_error;
    table->position7 = nothing;
    table->position8 = no_error;
    table->evaluate = evaluate;
    table->flags = flags;
    table->describe = describe;

    const auto *messages = static_cast<const MessageService *>(global_lookup(SERVICE_MESSAGES, 0));
    if (!messages)
        return ACTIVATE_NO_SERVICE;
    const auto *items = static_cast<const ItemInfoService *>(global_lookup(SERVICE_ITEM_INFO, 0));
    // Stored before the null check, so a failed lookup replaces the pointer an earlier activation
    // kept with null, and evaluate then shades nothing.
    item_info.store(items, std::memory_order_relaxed);
    if (!items) {
        messages->error("Error", "Unable to get Item Infomation");
        return ACTIVATE_NO_SERVICE;
    }
    return ACTIVATE_OK;
}

} // namespace corvalume
