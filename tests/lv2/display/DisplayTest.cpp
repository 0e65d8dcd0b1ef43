// The picture the control forms draw in a workstation's mixer strip, read
// off its pixels as a host gets them: each bundle loaded with lilv, an
// instance made with the host's redraw request (the inline-display
// extension's queue_draw), its controls set, run, and drawn at two sizes.
// Tavrel's response curve must lie within one row of what `modhost
// response` measures at the same settings; Sarnic's transfer curve must step
// at its threshold. A run that changes a control asks for one redraw; runs
// that change nothing ask for none, and no run allocates for the picture.
// The pictures are written as PNG files (the docs show them).
#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "lv2/InlineDisplay.h"
#include "lv2/Picture.h"
#include "validate/Probe.h"

namespace {

constexpr double kRate = 48000.0;
constexpr std::uint32_t kBlock = 256;

// The two sizes a host offers: a mixer strip's, and a wider plug-in list's.
struct Offer {
    std::uint32_t width, height;
};
constexpr Offer kOffers[] = {{100, 100}, {240, 90}};

// Where the pictures go: SE_LV2_PICTURES (the docs' folder, from
// scripts/lv2-pictures), else beside the test.
std::filesystem::path PictureFolder() {
    const char* folder = std::getenv("SE_LV2_PICTURES");
    return folder != nullptr ? folder : LV2_DISPLAY_OUTPUT;
}

void WritePng(const lv2::InlineDisplaySurface& surface, const std::filesystem::path& path) {
    std::filesystem::create_directories(path.parent_path());
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    ASSERT_TRUE(png != nullptr && info != nullptr);
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        FAIL() << "cannot write " << path;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(surface.width),
                 static_cast<png_uint_32>(surface.height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(static_cast<std::size_t>(surface.width) * 3);
    for (int y = 0; y < surface.height; ++y) {
        const auto* pixels = reinterpret_cast<const std::uint32_t*>(surface.data + y * surface.stride);
        for (int x = 0; x < surface.width; ++x) {
            row[3 * x] = static_cast<png_byte>(pixels[x] >> 16);
            row[3 * x + 1] = static_cast<png_byte>(pixels[x] >> 8);
            row[3 * x + 2] = static_cast<png_byte>(pixels[x]);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

std::uint32_t Pixel(const lv2::InlineDisplaySurface& surface, int x, int y) {
    return reinterpret_cast<const std::uint32_t*>(surface.data + y * surface.stride)[x];
}

// The rows of column `x` drawn in the curve's own colour.
std::vector<int> CurveRows(const lv2::InlineDisplaySurface& surface, int x) {
    std::vector<int> rows;
    for (int y = 0; y < surface.height; ++y) {
        if (Pixel(surface, x, y) == lv2::kCurve) rows.push_back(y);
    }
    return rows;
}

// A lilv world holding one bundle, and an instance of its control form: of
// the plug-ins of the bundle that list the inline display as extension data
// (the control form and its stereo form, never the CV form), the mono one.
class DisplayHost {
public:
    explicit DisplayHost(const std::string& bundle) : m_world(lilv_world_new()) {
        LilvNode* uri = lilv_new_file_uri(m_world, nullptr, (bundle + "/").c_str());
        lilv_world_load_bundle(m_world, uri);
        lilv_node_free(uri);
        LilvNode* display = lilv_new_uri(m_world, lv2::kInlineDisplayInterface);
        const LilvPlugins* plugins = lilv_world_get_all_plugins(m_world);
        std::vector<std::string> drawing;
        LILV_FOREACH(plugins, i, plugins) {
            const LilvPlugin* plugin = lilv_plugins_get(plugins, i);
            if (!lilv_plugin_has_extension_data(plugin, display)) continue;
            const std::string name = lilv_node_as_uri(lilv_plugin_get_uri(plugin));
            drawing.push_back(name);
            const std::string stereo = "/stereo";
            const bool isStereo = name.size() > stereo.size() &&
                                  name.compare(name.size() - stereo.size(), stereo.size(),
                                               stereo) == 0;
            if (!isStereo) {
                EXPECT_EQ(m_plugin, nullptr) << "two mono plug-ins of the bundle draw a picture";
                m_plugin = plugin;
            }
        }
        EXPECT_EQ(drawing.size(), 2u) << "the control form and its stereo form draw a picture";
        lilv_node_free(display);
    }
    ~DisplayHost() {
        if (m_instance != nullptr) {
            lilv_instance_deactivate(m_instance);
            lilv_instance_free(m_instance);
        }
        lilv_world_free(m_world);
    }

    const LilvPlugin* plugin() const { return m_plugin; }

    // Made with the redraw request and every port connected: controls at
    // their defaults, audio silent.
    void Instantiate() {
        m_queue = {this, &QueueDraw};
        m_feature = {lv2::kInlineDisplayQueueDraw, &m_queue};
        const LV2_Feature* features[] = {&m_feature, nullptr};
        m_instance = lilv_plugin_instantiate(m_plugin, kRate, features);
        ASSERT_NE(m_instance, nullptr);
        const std::uint32_t ports = lilv_plugin_get_num_ports(m_plugin);
        m_values.assign(ports, 0.0f);
        m_audio.assign(ports, std::vector<float>(kBlock, 0.0f));
        std::vector<float> defaults(ports, 0.0f);
        lilv_plugin_get_port_ranges_float(m_plugin, nullptr, nullptr, defaults.data());
        LilvNode* audio = lilv_new_uri(m_world, LILV_URI_AUDIO_PORT);
        for (std::uint32_t k = 0; k < ports; ++k) {
            const LilvPort* port = lilv_plugin_get_port_by_index(m_plugin, k);
            m_values[k] = std::isnan(defaults[k]) ? 0.0f : defaults[k];
            LilvNode* name = lilv_port_get_name(m_plugin, port);
            m_byName[lilv_node_as_string(name)] = k;
            lilv_node_free(name);
            lilv_instance_connect_port(m_instance, k,
                                       lilv_port_is_a(m_plugin, port, audio) ? m_audio[k].data()
                                                                              : &m_values[k]);
        }
        lilv_node_free(audio);
        const void* data = lilv_instance_get_extension_data(m_instance, lv2::kInlineDisplayInterface);
        ASSERT_NE(data, nullptr);
        m_display = static_cast<const lv2::InlineDisplayInterface*>(data);
        lilv_instance_activate(m_instance);
    }

    void Set(const std::string& name, float value) {
        ASSERT_EQ(m_byName.count(name), 1u) << "no port named " << name;
        m_values[m_byName[name]] = value;
    }
    void Run() { lilv_instance_run(m_instance, kBlock); }
    std::int32_t requests() const { return m_requests; }
    const lv2::InlineDisplaySurface* Render(Offer offer) {
        return m_display->render(lilv_instance_get_handle(m_instance), offer.width, offer.height);
    }

private:
    static void QueueDraw(void* handle) { ++static_cast<DisplayHost*>(handle)->m_requests; }

    LilvWorld* m_world;
    const LilvPlugin* m_plugin = nullptr;
    LilvInstance* m_instance = nullptr;
    lv2::InlineDisplayQueueDraw m_queue{};
    LV2_Feature m_feature{};
    const lv2::InlineDisplayInterface* m_display = nullptr;
    std::vector<float> m_values;
    std::vector<std::vector<float>> m_audio;
    std::map<std::string, std::uint32_t> m_byName;
    std::int32_t m_requests = 0;
};

// `modhost response` of the module plug-in at `sets`, at `frequencies`: dB each.
std::vector<double> ModhostResponse(const std::vector<std::string>& sets,
                                    const std::vector<double>& frequencies,
                                    const std::string& prefix) {
    std::ostringstream command;
    command.precision(17);
    command << "'" << LV2_DISPLAY_MODHOST << "' response '" << LV2_DISPLAY_TAVREL_MODULE
            << "' --rate " << kRate << " --no-plot --quiet -o '" << prefix << "' --freqs ";
    for (std::size_t i = 0; i < frequencies.size(); ++i) {
        command << (i == 0 ? "" : ",") << frequencies[i];
    }
    for (const std::string& set : sets) command << " --set '" << set << "'";
    if (std::system(command.str().c_str()) != 0) {
        ADD_FAILURE() << "failed: " << command.str();
        return {};
    }
    std::ifstream csv(prefix + ".csv");
    std::string line;
    std::getline(csv, line);  // the header
    std::vector<double> db;
    while (std::getline(csv, line)) {
        std::istringstream fields(line);
        std::string frequency, magnitude;
        std::getline(fields, frequency, ',');
        std::getline(fields, magnitude, ',');
        db.push_back(std::stod(magnitude));
    }
    return db;
}

// One setting of the filter: the control ports' values, as modhost names them too.
struct FilterSetting {
    const char* name;  // the picture's file
    float type, centre, bandwidth, stages;
};
// Taken one after another by one instance: each a control change.
const FilterSetting kFilterSettings[] = {
    {"response-low-pass", 0, 1000, 1, 2},
    {"response-band-pass", 2, 300, 0.3f, 4},
    {"response-high-pass", 1, 4000, 2, 8},
    {"response-notch", 3, 2000, 0.5f, 2},
};

TEST(Lv2Display, ResponseAgreesWithModhostAfterEachChange) {
    DisplayHost host(LV2_DISPLAY_TAVREL_BUNDLE);
    ASSERT_NE(host.plugin(), nullptr) << "the bundle lists no inline display";
    host.Instantiate();
    const std::filesystem::path work = std::filesystem::path(LV2_DISPLAY_OUTPUT) / "modhost";
    std::filesystem::create_directories(work);
    for (const FilterSetting& setting : kFilterSettings) {
        SCOPED_TRACE(setting.name);
        host.Set("Filter Type", setting.type);
        host.Set("Center Freq", setting.centre);
        host.Set("Bandwidth", setting.bandwidth);
        host.Set("Filter Stages", setting.stages);
        const std::int32_t before = host.requests();
        host.Run();
        EXPECT_EQ(host.requests(), before + 1) << "a change asks for one redraw";
        host.Run();
        EXPECT_EQ(host.requests(), before + 1) << "a run that changes nothing asks for none";
        const std::vector<std::string> sets = {
            "Filter Type=" + std::to_string(static_cast<int>(setting.type)),
            "Center Freq=" + std::to_string(setting.centre),
            "Bandwidth=" + std::to_string(setting.bandwidth),
            "Filter Stages=" + std::to_string(static_cast<int>(setting.stages)),
            "Input Mode=0"};
        for (const Offer& offer : kOffers) {
            const lv2::InlineDisplaySurface* surface = host.Render(offer);
            ASSERT_NE(surface, nullptr);
            EXPECT_EQ(surface->width, static_cast<int>(offer.width));
            EXPECT_LE(surface->height, static_cast<int>(offer.width * 0.6 + 0.5));
            EXPECT_LE(surface->height, static_cast<int>(offer.height));
            WritePng(*surface, PictureFolder() / (std::string(setting.name) + "-" +
                                                  std::to_string(offer.width) + ".png"));
            // 20 columns across the picture, at the frequencies they show.
            lv2::ResponseAxes axes = lv2::ResponseAxes::For({surface->width, surface->height},
                                                            kRate, 0.0);
            std::vector<int> columns;
            std::vector<double> frequencies;
            for (int i = 0; i < 20; ++i) {
                columns.push_back((surface->width - 1) * i / 19);
                frequencies.push_back(axes.Frequency(columns.back()));
            }
            // The scale from modhost's own peak over every column.
            std::vector<double> all;
            for (int x = 0; x < surface->width; ++x) all.push_back(axes.Frequency(x));
            double peak = -HUGE_VAL;
            for (double db : ModhostResponse(sets, all, (work / "all").string())) {
                peak = std::max(peak, db);
            }
            axes = lv2::ResponseAxes::For({surface->width, surface->height}, kRate, peak);
            const std::vector<double> db = ModhostResponse(sets, frequencies, (work / "20").string());
            ASSERT_EQ(db.size(), columns.size());
            for (std::size_t i = 0; i < columns.size(); ++i) {
                const std::vector<int> rows = CurveRows(*surface, columns[i]);
                ASSERT_EQ(rows.size(), 1u) << "column " << columns[i];
                const double expected =
                    std::clamp(axes.Row(db[i]), 0.0, static_cast<double>(surface->height - 1));
                EXPECT_NEAR(rows[0], expected, 1.0)
                    << frequencies[i] << " Hz: modhost says " << db[i] << " dB";
            }
        }
    }
}

TEST(Lv2Display, TheGateStepsAtItsThreshold) {
    DisplayHost host(LV2_DISPLAY_SARNIC_BUNDLE);
    ASSERT_NE(host.plugin(), nullptr) << "the bundle lists no inline display";
    host.Instantiate();
    for (float threshold : {-5.0f, 2.5f, 6.0f}) {
        SCOPED_TRACE(threshold);
        host.Set("Threshold", threshold);
        const std::int32_t before = host.requests();
        host.Run();
        EXPECT_EQ(host.requests(), before + 1);
        for (const Offer& offer : kOffers) {
            const lv2::InlineDisplaySurface* surface = host.Render(offer);
            ASSERT_NE(surface, nullptr);
            if (threshold == 2.5f) {
                WritePng(*surface, PictureFolder() / ("transfer-gate-" +
                                                      std::to_string(offer.width) + ".png"));
            }
            lv2::TransferAxes axes;
            axes.width = surface->width;
            axes.height = surface->height;
            const double zero = axes.Row(0.0);
            int step = -1;
            for (int x = 0; x < surface->width; ++x) {
                const std::vector<int> rows = CurveRows(*surface, x);
                ASSERT_EQ(rows.size(), 1u) << "column " << x;
                const bool open = std::fabs(rows[0] - zero) > 1.5;
                if (step < 0 && open) step = x;
                // Below the threshold silence; from it on, the input itself.
                const double expected = axes.Level(x) >= threshold ? axes.Row(axes.Level(x)) : zero;
                EXPECT_NEAR(rows[0], expected, 1.0) << "column " << x << ", " << axes.Level(x) << " V";
            }
            int expected = 0;
            while (axes.Level(expected) < threshold) ++expected;
            EXPECT_NEAR(step, expected, 1) << "the step at " << axes.Level(step) << " V";
        }
    }
}

TEST(Lv2Display, RunsAllocateNothingForThePicture) {
    if (!validate::RealtimeProbeInstalled()) {
        GTEST_SKIP() << validate::RealtimeProbeUnavailableReason();
    }
    DisplayHost host(LV2_DISPLAY_TAVREL_BUNDLE);
    ASSERT_NE(host.plugin(), nullptr);
    host.Instantiate();
    ASSERT_NE(host.Render(kOffers[0]), nullptr);
    validate::RealtimeCounts counts;
    {
        const validate::RealtimeWindow window;
        for (int r = 0; r < 200; ++r) {
            // A change at every other run: each asks for a redraw.
            host.Set("Center Freq", 200.0f + 10.0f * static_cast<float>(r / 2));
            host.Run();
        }
        counts = window.Counts();
    }
    EXPECT_EQ(host.requests(), 100);  // one per change, the first run's included
    EXPECT_TRUE(counts.Clean()) << counts.allocations << " allocations, " << counts.releases
                                << " releases, " << counts.locks << " locks, " << counts.blocking
                                << " sleeping calls";
    // The picture is redrawn on this, the host's GUI, thread.
    ASSERT_NE(host.Render(kOffers[0]), nullptr);
}

}  // namespace
