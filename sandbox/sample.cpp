// Shading records and the light function.
#include "sandbox/sample.h"

#include <cstring>

#include "sandbox/host.h"
#include "sandbox/trace.h"

namespace sandbox {
// Every byte of the storage starts as `fill`, so any bytes the record's fields do not cover hold a
// known value. Then it sets a fixed sample: position (1, 2, 3), a ray pointing toward -z, normal
// +z, channel 0 and this file's light function as the callback.
Sample::Sample() {
    std::memset(storage_, fill, sizeof storage_);
    ShadingRecord &r = record();
    const double position[3] = {1, 2, 3};
    const double ray[3] = {0, 0, -1};
    const double normal[3] = {0, 0, 1};
    std::memcpy(r.sample_position, position, sizeof position);
    std::memcpy(r.ray_vector, ray, sizeof ray);
    std::memcpy(r.normal, normal, sizeof normal);
    r.output_channel = 0;
    r.light_function = light_function;
}

// Resizes light_calls only when the host's light count has changed, and then zeroes them. With an
// unchanged light list, the counts keep adding up across evaluations until reset_counts.
Sample::Active::Active(Sample &sample) {
    if (sample.light_calls.size() != Host::current().lights.size())
        sample.light_calls.assign(Host::current().lights.size(), 0);
    active_ = &sample;
}

// Cleared when the scope ends, so a light function call after evaluate returns is reported rather
// than counted.
Sample::Active::~Active() { active_ = nullptr; }

void Sample::reset_counts() {
    light_calls.assign(Host::current().lights.size(), 0);
    first_calls = 0;
    next_calls = 0;
    wrong_position = false;
}

void Sample::evaluate(const ShaderOperations &ops, Instance instance) {
    trace::note_with([&] {
        return "evaluate: ray " + trace::vector(record().ray_vector) + ", normal " +
               trace::vector(record().normal) + ", channel " +
               trace::number(record().output_channel);
    });
    {
        // Scoped to the module's call alone, so the trace note after it runs with no active
        // sample.
        Active active(*this);
        ops.evaluate(instance, &record());
    }
    trace::note_with(
        [&] { return "evaluate returned: channel " + trace::number(record().output_channel); });
}

bool Sample::evaluate_checked(const ShaderOperations &ops, Instance instance) {
    std::uint8_t before[storage_size];
    std::memcpy(before, storage_, sizeof before);
    evaluate(ops, instance);
    // True only when every byte of storage outside the 8 bytes at output_channel is unchanged. The
    // ranges [0, out) and [out + 8, storage_size) are each compared against the copy taken before
    // the call.
    constexpr std::size_t out = offsetof(ShadingRecord, output_channel);
    return std::memcmp(before, storage_, out) == 0 &&
           std::memcmp(before + out + sizeof(double), storage_ + out + sizeof(double),
                       storage_size - out - sizeof(double)) == 0;
}

int light_function(ItemId light, const double *position, double *direction, double *second) {
    Host &host = Host::current();
    Sample *sample = Sample::active();
    if (!sample) {
        host.report("light function called outside evaluate");
        return 0;
    }
    // Compares the pointer, not the coordinates: a module passing its own copy of the position
    // sets the flag even when the values are equal. The call still proceeds.
    if (position != sample->record().sample_position)
        sample->wrong_position = true;
    const int index = host.light_index(light);
    // An unknown light returns 0 and leaves direction and second unwritten.
    if (index < 0) {
        host.report("light function called with an unknown light");
        return 0;
    }
    ++sample->light_calls[static_cast<std::size_t>(index)];
    const Light &l = host.lights[static_cast<std::size_t>(index)];
    std::memcpy(direction, l.direction, sizeof l.direction);
    std::memcpy(second, l.second, sizeof l.second);
    trace::note_with([&] {
        return "light_function(light " + std::to_string(index) + ") -> " +
               std::to_string(l.result) + ", direction " + trace::vector(l.direction);
    });
    return l.result;
}

} // namespace sandbox
