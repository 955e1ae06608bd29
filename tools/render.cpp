// corvalume-sandbox render: the shader's output channel on spheres, seen
// straight on under directional lights, sampled pixel by pixel through the
// module's evaluate as the host would call it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/shader.h"
#include "sandbox/host.h"
#include "sandbox/sample.h"
#include "shader/instance.h"
#include "tools/cli.h"
#include "tools/render/font.h"
#include "tools/render/image.h"
#include "tools/render/layout.h"
#include "tools/render/png.h"

namespace cli {
namespace {

using preview::Rgb;

// Printed to stdout for --help, to stderr when the module or -o is missing, and after the message
// for an unexpected argument; the defaults it states are the ones the code applies.
constexpr const char *render_usage = R"(usage: corvalume-sandbox render MODULE -o FILE.png [OPTIONS]

Renders the shader's output channel on a sphere seen straight on, each pixel
one call of the module's evaluate.  The term is signed: orange where it adds,
blue where it takes away, grey at zero, with a colour bar for the scale.  The
image names what it shows, the parameters and the lights, and notes any
pixels whose value lies beyond what its colours can show.

  -o FILE.png        where to write the image (required)
  --roughness P      roughness in percent, as the panel shows it, any finite
                     number (default 30)
  --sheen P          sheen in percent, any finite number (default 58)
  --light X,Y,Z      a directional light toward X,Y,Z (repeatable; default
                     one key light at -1,1,2); +z points at the viewer
  --size N           the sphere's size in whole pixels, 16 to 8192 (default
                     512; 160 per sphere with --sheet)
  --scale V          colours full at +-V, any number above 0, so that renders
                     can be compared (default: the largest term drawn)
  --composite        add the term to plain diffuse shading instead, to see
                     the material (not with --scale)
  --sheet            a grid of spheres: roughness 10 to 100 % across,
                     sheen 25 to 100 % down, each labelled (not with
                     --roughness or --sheen)
)";

// Filled by render's argument loop: roughness and sheen stay in percent until the shading loop
// multiplies them by 0.01, a size of 0 means none was given and becomes 160 or 512, and an empty
// light list becomes the one key light.
struct Options {
    std::string module;
    std::string out;
    double roughness = 30;
    double sheen = 58;
    double scale = 0; // 0: the largest term drawn
    int size = 0;
    bool composite = false;
    bool sheet = false;
    std::vector<sandbox::Light> lights;
};

// Three comma-separated numbers, each read by strtod, with nothing after the third; "-1,1,2" gives
// {-1, 1, 2}, while "1,2" fails because the second number is not followed by a comma. An all-zero
// direction is refused because shade divides by the light's length.
bool parse_vector(const std::string &s, double *v) {
    char *end = nullptr;
    const char *p = s.c_str();
    for (int i = 0; i < 3; ++i) {
        v[i] = std::strtod(p, &end);
        if (end == p || (i < 2 && *end != ',') || !std::isfinite(v[i]))
            return false;
        // Steps past the comma after the first two numbers; after the third, end is left on
        // whatever follows, which must be the string's end.
        p = end + (i < 2);
    }
    return *end == '\0' && (v[0] != 0 || v[1] != 0 || v[2] != 0);
}

// The whole string must be one number: empty text, trailing characters, infinity and NaN are all
// refused.
bool parse_number(const std::string &s, double *v) {
    char *end = nullptr;
    *v = std::strtod(s.c_str(), &end);
    return end != s.c_str() && *end == '\0' && std::isfinite(*v);
}

// One sphere: the term at every pixel, NaN off the sphere; and beside it
// plain diffuse shading, averaged over the lights.
struct Sphere {
    std::vector<double> term;
    std::vector<double> diffuse;
};

// An orthographic view of a unit sphere at the origin: each pixel centre maps into the square from
// -1 to 1, and inside the unit disc the visible point is also its own normal. The ray looks into
// the screen along -z, and each pixel is one evaluate call.
Sphere shade(const ShaderOperations &ops, Instance instance, const sandbox::Host &host, int size) {
    Sphere s;
    // size is at most 8192, so size * size stays within int. NaN marks pixels off the sphere, and
    // paint, clipped_percent and largest_term all skip them.
    s.term.assign(static_cast<std::size_t>(size * size), NAN);
    s.diffuse.assign(s.term.size(), NAN);
    sandbox::Sample sample;
    ShadingRecord &r = sample.record();
    r.ray_vector[0] = 0;
    r.ray_vector[1] = 0;
    r.ray_vector[2] = -1;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // Pixel centres, for example with size 4, x = 0 gives -0.75 and x = 3 gives 0.75; py
            // is flipped so that row 0 is the top, +y.
            const double px = (x + 0.5) / size * 2 - 1;
            const double py = 1 - (y + 0.5) / size * 2;
            const double rr = px * px + py * py;
            // Points on or beyond the rim are left as NaN, which keeps the square root's argument
            // positive.
            if (rr >= 1)
                continue;
            const double n[3] = {px, py, std::sqrt(1 - rr)};
            for (int i = 0; i < 3; ++i)
                r.normal[i] = r.sample_position[i] = n[i];
            // Cleared before each call so that the value read back afterwards is only what the
            // module added.
            r.output_channel = 0;
            sample.evaluate(ops, instance);
            double lit = 0;
            for (const sandbox::Light &l : host.lights) {
                const double *d = l.direction;
                // Never 0, since parse_vector refuses zero vectors and the default key light is
                // (-1, 1, 2).
                const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
                lit += std::max(0.0, (n[0] * d[0] + n[1] * d[1] + n[2] * d[2]) / len);
            }
            const auto at = static_cast<std::size_t>(y * size + x);
            s.term[at] = r.output_channel;
            // Divides by the light count, so host.lights must not be empty; render always adds the
            // key light when none was given.
            s.diffuse[at] = lit / static_cast<double>(host.lights.size());
        }
    }
    return s;
}

// The composite view's brightness before it is clamped to black and white.
double composite_value(const Sphere &s, std::size_t at) {
    // Example: full diffuse 1 and a term of 0.5 give 0.05 + 0.55 + 0.5 = 1.1, which paint clamps
    // to white and clips counts.
    return 0.05 + 0.55 * s.diffuse[at] + s.term[at];
}

// Whether a pixel's value lies beyond what the view's colours show.
bool clips(const Sphere &s, std::size_t at, double range, bool composite) {
    if (composite) {
        const double v = composite_value(s, at);
        // Written as a negation so that a NaN value also counts as clipped.
        return !(v >= 0 && v <= 1);
    }
    // Likewise, a NaN or infinite term counts as beyond the scale.
    return !(std::fabs(s.term[at]) <= range);
}

// Each box is size by size, the same as the sphere's grid, so index y * width + x finds the value
// shade stored for that pixel. Composite values are gamma-encoded with 1/2.2, so 0.5 becomes
// lround(255 * 0.7297) = 186.
void paint(preview::Image &image, const Sphere &s, const preview::Box &box, double range,
           bool composite) {
    for (int y = 0; y < box.height; ++y) {
        for (int x = 0; x < box.width; ++x) {
            const auto at = static_cast<std::size_t>(y * box.width + x);
            // Off-sphere pixels keep the image's background colour.
            if (std::isnan(s.term[at]))
                continue;
            if (composite) {
                const double shown = std::clamp(composite_value(s, at), 0.0, 1.0);
                const auto g =
                    static_cast<std::uint8_t>(std::lround(255 * std::pow(shown, 1 / 2.2)));
                image.put(box.x + x, box.y + y, {g, g, g});
            } else {
                image.put(box.x + x, box.y + y, preview::diverging(s.term[at], range));
            }
        }
    }
}

// From +range at the top to -range at the bottom.
void paint_bar(preview::Image &image, const preview::Box &bar, double range) {
    for (int y = 0; y < bar.height; ++y) {
        // Example: with height 5 and range 1, rows 0, 2 and 4 get +1, 0 and -1. The height must
        // exceed 1, which the layout ensures by making the bar at least five text lines tall.
        const double v = range * (1 - 2.0 * y / (bar.height - 1));
        for (int x = 0; x < bar.width; ++x)
            image.put(bar.x + x, bar.y + y, preview::diverging(v, range));
    }
}

// The share of the spheres' pixels whose colour clips, in percent.
double clipped_percent(const std::vector<Sphere> &spheres, double range, bool composite) {
    long pixels = 0, clipped = 0;
    for (const Sphere &s : spheres)
        for (std::size_t at = 0; at < s.term.size(); ++at)
            if (!std::isnan(s.term[at])) {
                ++pixels;
                clipped += clips(s, at, range, composite);
            }
    // Guards against dividing by zero when no pixel lies on any sphere.
    return pixels ? 100.0 * static_cast<double>(clipped) / static_cast<double>(pixels) : 0;
}

// The largest finite term drawn, or 0 when every term is 0.
double largest_term(const std::vector<Sphere> &spheres) {
    // Starting at 0 means an all-zero render yields 0, which render then replaces with a range of
    // 1.
    double m = 0;
    for (const Sphere &s : spheres)
        for (double v : s.term)
            if (std::isfinite(v))
                m = std::max(m, std::fabs(v));
    return m;
}

std::string number(const char *format, double v) {
    char text[48];
    // Output longer than the 48-byte buffer is cut short by snprintf rather than overflowing it.
    std::snprintf(text, sizeof text, format, v);
    return text;
}

// For example, 58 becomes "58%" and 12.5 becomes "12.5%".
std::string percent(double v) { return number("%g", v) + "%"; }

// "light toward (-1, 1, 2)", or several, at most three of them by name.
std::string lights_line(const std::vector<sandbox::Light> &lights) {
    // With five lights this gives "5 lights toward (a), (b), (c) and 2 more", with each vector
    // printed using %g.
    std::string out =
        lights.size() == 1 ? "light toward " : std::to_string(lights.size()) + " lights toward ";
    for (std::size_t i = 0; i < lights.size() && i < 3; ++i) {
        const double *d = lights[i].direction;
        out += (i ? ", (" : "(") + number("%g", d[0]) + ", " + number("%g", d[1]) + ", " +
               number("%g", d[2]) + ")";
    }
    if (lights.size() > 3)
        out += " and " + std::to_string(lights.size() - 3) + " more";
    return out;
}

} // namespace

// Parses and checks the arguments, then confirms PNG support before loading the module, so an
// unusable build fails early. It shades every sphere with one shader instance, picks the colour
// range, builds and lays out the page, and paints spheres, bar and text. Notes and the output path
// are printed only after the file is written; each failure returns its own exit code.
int render(const Args &args) {
    Options o;
    // Tracked separately because the default values cannot show whether an option was given.
    bool roughness_given = false, sheen_given = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string value;
        double number = 0;
        if (args[i] == "--help") {
            std::fputs(render_usage, stdout);
            return exit_ok;
        } else if (args[i] == "--composite") {
            o.composite = true;
        } else if (args[i] == "--sheet") {
            o.sheet = true;
        } else if (option(args, i, "-o", &value)) {
            o.out = value;
        } else if (option(args, i, "--light", &value)) {
            sandbox::Light l;
            if (!parse_vector(value, l.direction)) {
                std::fprintf(stderr,
                             "corvalume-sandbox: render: --light wants X,Y,Z, three finite "
                             "numbers not all 0, not '%s'\n",
                             value.c_str());
                return exit_usage;
            }
            // Each --light adds another light, so the option can be repeated.
            o.lights.push_back(l);
        } else if (option(args, i, "--size", &value)) {
            std::uint64_t size;
            if (!whole_number(value, 16, 8192, &size)) {
                std::fprintf(
                    stderr,
                    "corvalume-sandbox: render: --size wants whole pixels from 16 to 8192, "
                    "not '%s'\n",
                    value.c_str());
                return exit_usage;
            }
            o.size = static_cast<int>(size);
        } else if (option(args, i, "--scale", &value)) {
            // Zero and negative values fail the comparison, and parse_number has already refused
            // infinity and NaN.
            if (!parse_number(value, &o.scale) || !(o.scale > 0)) {
                std::fprintf(stderr,
                             "corvalume-sandbox: render: --scale wants a finite number above 0, "
                             "not '%s'\n",
                             value.c_str());
                return exit_usage;
            }
        } else if (option(args, i, "--roughness", &value) || option(args, i, "--sheen", &value)) {
            // The option's name is read back from the entry before its value, so one branch can
            // serve both options.
            const std::string name = args[i - 1];
            if (!parse_number(value, &number)) {
                std::fprintf(stderr,
                             "corvalume-sandbox: render: %s wants a finite number of percent, "
                             "not '%s'\n",
                             name.c_str(), value.c_str());
                return exit_usage;
            }
            (name == "--roughness" ? o.roughness : o.sheen) = number;
            (name == "--roughness" ? roughness_given : sheen_given) = true;
        } else if (args[i].starts_with("-") || !o.module.empty()) {
            std::fprintf(stderr, "corvalume-sandbox: render: unexpected '%s'\n\n%s",
                         args[i].c_str(), render_usage);
            return exit_usage;
        } else {
            o.module = args[i];
        }
    }
    if (o.module.empty() || o.out.empty()) {
        std::fputs(render_usage, stderr);
        return exit_usage;
    }
    if (o.sheet && (roughness_given || sheen_given)) {
        std::fputs("corvalume-sandbox: render: --sheet draws its own grid of roughness and sheen; "
                   "leave out --roughness and --sheen\n",
                   stderr);
        return exit_usage;
    }
    // o.scale is above 0 only when --scale was given, because its default is 0.
    if (o.composite && o.scale > 0) {
        std::fputs("corvalume-sandbox: render: --composite shows brightness from black to white "
                   "and has no colour scale; leave out --scale\n",
                   stderr);
        return exit_usage;
    }
    if (!preview::can_write_png()) {
        std::fputs("corvalume-sandbox: render: this build cannot write PNG files; use the Linux "
                   "x86-64 build (build/native/tools/corvalume-sandbox)\n",
                   stderr);
        return exit_usage;
    }
    // Remembered so that a note about the dark side can be added later; the key light is added
    // only when no --light was given.
    const bool key_light = o.lights.empty();
    if (key_light) {
        sandbox::Light key;
        key.direction[0] = -1;
        key.direction[1] = 1;
        key.direction[2] = 2;
        o.lights.push_back(key);
    }
    if (o.size == 0)
        o.size = o.sheet ? 160 : 512;

    auto module = load(o.module);
    if (!module)
        return exit_no_module;
    const ServerRecord *handler = module->server(CLASS_SHADER_HANDLER);
    sandbox::Host host;
    host.lights = o.lights;
    ShaderOperations ops{};
    // Fails unless the handler exists, activates with ACTIVATE_OK and supplies create.
    if (!handler || host.activate(*handler, 1, &ops) != ACTIVATE_OK || !ops.create) {
        std::fprintf(stderr, "corvalume-sandbox: the shader handler does not activate\n");
        return exit_failed;
    }
    Instance instance = ops.create();
    // A single instance serves every sphere: its roughness and sheen fields are set directly
    // before each shade call.
    auto &p = *static_cast<ShaderInstance *>(instance);

    // Percent to parameter, as the panel converts it.
    std::vector<double> columns = {o.roughness};
    std::vector<double> rows = {o.sheen};
    if (o.sheet) {
        // The sheet is 5 columns by 3 rows, so 15 spheres.
        columns = {10, 30, 50, 70, 100};
        rows = {25, 58, 100};
    }
    std::vector<Sphere> spheres;
    const std::size_t total = columns.size() * rows.size();
    // Rows outer and columns inner, so the spheres are stored row by row, the same order as
    // layout.spheres.
    for (double k : rows) {
        for (double r : columns) {
            // Percent to parameter, so 30 becomes 0.3.
            p.roughness = r * 0.01;
            p.sheen = k * 0.01;
            if (o.sheet)
                std::fprintf(stderr, "render: sphere %zu of %zu\n", spheres.size() + 1, total);
            spheres.push_back(shade(ops, instance, host, o.size));
        }
    }
    // Every value has already been copied into the spheres, so the instance can be released before
    // drawing.
    ops.destroy(instance);

    const double largest = largest_term(spheres);
    // Uses --scale if given, otherwise the largest term, and otherwise 1, so that diverging never
    // divides by zero. For example, a largest term of 0.2 puts full orange at +0.2.
    const double range = o.scale > 0 ? o.scale : largest > 0 ? largest : 1;
    preview::Page page;
    page.title.push_back(o.composite ? "diffuse shading plus the sheen term"
                                     : "sheen term added to the output channel");
    if (!o.sheet)
        page.title.push_back("roughness " + percent(o.roughness) + ", sheen " + percent(o.sheen));
    page.title.push_back(lights_line(o.lights));
    // For example, "colours full at ±0.2, the largest term"; plus_minus is the font's Latin-1 ±
    // character.
    if (!o.composite)
        page.title.push_back(std::string("colours full at ") + font::plus_minus +
                             number("%.3g", range) +
                             (o.scale > 0   ? ", fixed"
                              : largest > 0 ? ", the largest term"
                                            : ", every term is 0"));
    page.size = o.size;
    page.columns_count = static_cast<int>(columns.size());
    page.rows_count = static_cast<int>(rows.size());
    if (o.sheet) {
        page.column_axis = "roughness";
        page.row_axis = "sheen";
        for (double r : columns)
            page.columns.push_back(percent(r));
        for (double k : rows)
            page.rows.push_back(percent(k));
    }
    // The bar labels are filled in either way, but only the term view shows the bar.
    page.bar = !o.composite;
    // With a range of 0.2 the labels read "+0.2", "0" and "-0.2".
    page.bar_labels = {number("%+.3g", range), "0", number("%+.3g", -range)};

    if (o.sheet && !o.composite)
        page.notes.push_back("one colour scale for every sphere, so that they compare: the term "
                             "grows with sheen");
    if (key_light)
        page.notes.push_back(std::string(o.composite ? "dark" : "blue") +
                             " crescent at the lower right: the side turned away from the light");
    // Uses the same range and view as paint, so the share matches what the picture shows.
    if (const double share = clipped_percent(spheres, range, o.composite); share > 0)
        page.notes.push_back(
            number("%.3g", share) + "% of sphere pixels " +
            (o.composite ? "clipped to black or white" : "lie beyond the colour scale"));

    const preview::Layout layout = preview::lay_out(page);
    preview::Image image(layout.width, layout.height);
    for (std::size_t i = 0; i < spheres.size(); ++i)
        paint(image, spheres[i], layout.spheres[i], range, o.composite);
    if (page.bar)
        paint_bar(image, layout.bar, range);
    for (const preview::Placed &t : layout.texts) {
        // Every text must be drawable; a missing glyph is this tool's fault.
        if (const std::string lacking = font::missing(t.text); !lacking.empty()) {
            std::fprintf(stderr, "corvalume-sandbox: render: the font has no glyph for '%s'\n",
                         lacking.c_str());
            return exit_failed;
        }
        image.text(t.x, t.y, t.text, t.scale, t.colour);
    }

    // On failure nothing goes to stdout; notes and the path are printed only after the file is
    // written.
    if (const std::string why = preview::write_png(image, o.out); !why.empty()) {
        std::fprintf(stderr, "corvalume-sandbox: cannot write %s: %s\n", o.out.c_str(),
                     why.c_str());
        return exit_io;
    }
    for (const std::string &note : page.notes)
        std::printf("note: %s\n", note.c_str());
    std::printf("%s\n", o.out.c_str());
    return exit_ok;
}

} // namespace cli
