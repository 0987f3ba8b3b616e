#pragma once
// The command line of the three programs, read by one parser (getopt_long),
// so that they take the same options the same way: --save FILE and
// --save=FILE, options and operands in any order, "--" to end the options,
// a usage error as one line on standard error and status 2.
#include <getopt.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "apps/common/file_kind.h"
#include "apps/common/plot_options.h"
#include "quaverna/platform/datafile.h"

namespace quaverna {

// What a program takes besides --help, --version, --headless and --save.
struct ProgramOptions {
    const char* name;                // for messages and --version
    const char* usage;               // the --help text
    std::vector<std::string> kinds;  // file endings --save writes
    bool scale = true;               // --scale N
    bool watch = false;              // --watch
    bool click = false;              // --click left|right
    bool real_time = false;          // --real-time
    bool check = false;              // --check: the operands are scripts to check
    bool trace = false;              // --trace
    bool memory = false;             // --memory MIB
};

// What a script may take of the memory by default, in MiB: enough for every
// script of the toolkit many times over, and little enough for a small
// machine to stay usable when a script takes all it may.
constexpr unsigned long kDefaultMemoryMiB = 512;
constexpr unsigned long kMaxMemoryMiB = 1ul << 20;

struct CommandLine {
    bool headless = false;
    bool watch = false;
    bool real_time = false;  // pause waits also without a window
    bool check = false;      // check the scripts, run nothing
    bool trace = false;      // name each statement's line as it starts
    int scale = 1;
    std::vector<std::string> saves;
    std::vector<std::string> clicks;  // "left" or "right", in order
    std::vector<std::string> operands;
    PlotOptions plot;  // the pen plotter's page, pen and G-code
    unsigned long memory_mib = kDefaultMemoryMiB;
};

constexpr int kMaxScale = 16;

// 0 to go on; -1 when --help or --version was answered; 2 for a usage
// error, whose one line is on standard error.
inline int parse_command_line(int argc, char** argv, const ProgramOptions& p, CommandLine& c) {
    enum { kHelp = 'h', kVersion = 256, kHeadless, kSave, kScale, kWatch, kClick, kRealTime, kCheck, kTrace, kMemory };
    std::vector<option> table = {
        {"help", no_argument, nullptr, kHelp},
        {"version", no_argument, nullptr, kVersion},
        {"headless", no_argument, nullptr, kHeadless},
        {"save", required_argument, nullptr, kSave},
    };
    if (p.scale) table.push_back({"scale", required_argument, nullptr, kScale});
    if (p.watch) table.push_back({"watch", no_argument, nullptr, kWatch});
    if (p.click) table.push_back({"click", required_argument, nullptr, kClick});
    if (p.real_time) table.push_back({"real-time", no_argument, nullptr, kRealTime});
    if (p.check) table.push_back({"check", no_argument, nullptr, kCheck});
    if (p.trace) table.push_back({"trace", no_argument, nullptr, kTrace});
    add_plot_options(table);
    if (p.memory) table.push_back({"memory", required_argument, nullptr, kMemory});
    table.push_back({nullptr, 0, nullptr, 0});

    auto usage_error = [&](const std::string& what) {
        std::fprintf(stderr, "%s: %s (see %s --help)\n", p.name, what.c_str(), p.name);
        return 2;
    };
    auto kind_list = [&] {
        std::string list;
        for (size_t i = 0; i < p.kinds.size(); ++i)
            list += (i == 0 ? "." : i + 1 == p.kinds.size() ? " or ." : ", .") + p.kinds[i];
        return list;
    };

    opterr = 0;  // the messages are ours
    optind = 0;  // a fresh scan, also when called twice (tests)
    // "+": the first operand does not end the options, "-" is an operand,
    // ":" tells a missing value from an unknown option.
    for (;;) {
        const int previous = optind ? optind : 1;
        // A long name with one dash would be read as a row of short
        // options (-headless as -h ...): refused, as is any other.
        if (previous < argc && argv[previous][0] == '-' && argv[previous][1] != '-' && argv[previous][1] != '\0' &&
            argv[previous][2] != '\0')
            return usage_error(std::string("unknown argument '") + argv[previous] + "'");
        int index = -1;
        const int o = getopt_long(argc, argv, "-:h", table.data(), &index);
        if (o == -1) break;
        const std::string given = previous < argc ? argv[previous] : "";
        // Only whole names: getopt_long would take any unique beginning.
        if (index >= 0 && given.compare(0, 2, "--") == 0 &&
            given.substr(2, given.find('=') == std::string::npos ? std::string::npos : given.find('=') - 2) !=
                table[size_t(index)].name)
            return usage_error("unknown argument '" + given.substr(0, given.find('=')) + "'");
        switch (o) {
        case 1: c.operands.push_back(optarg); break;
        case kHelp: std::fputs(p.usage, stdout); return -1;
        case kVersion: std::printf("%s %s\n", p.name, quaverna_version()); return -1;
        case kHeadless: c.headless = true; break;
        case kWatch: c.watch = true; break;
        case kRealTime: c.real_time = true; break;
        case kCheck: c.check = true; break;
        case kTrace: c.trace = true; break;
        case kSave: {
            const std::string ext = file_extension(optarg);
            bool known = plot_kind(optarg) != PlotKind::none;
            for (const std::string& k : p.kinds) known |= ext == k;
            if (!known)
                return usage_error(std::string("cannot tell how to write '") + optarg + "': name it " + kind_list() +
                                   " (or .hpgl, .plt, .gcode, .nc, -plot.svg, -plot.png for a pen plotter)");
            c.saves.push_back(optarg);
            break;
        }
        case kScale: {
            char* end = nullptr;
            const long n = std::strtol(optarg, &end, 10);
            if (end == optarg || *end != '\0' || n < 1 || n > kMaxScale)
                return usage_error(std::string("--scale takes a whole number from 1 to ") + std::to_string(kMaxScale) +
                                   ", not '" + optarg + "'");
            c.scale = int(n);
            break;
        }
        case kMemory: {
            char* end = nullptr;
            const unsigned long long n = std::strtoull(optarg, &end, 10);
            if (end == optarg || *end != '\0' || optarg[0] == '-' || n < 1 || n > kMaxMemoryMiB)
                return usage_error(std::string("--memory takes a whole number of MiB from 1 to ") +
                                   std::to_string(kMaxMemoryMiB) + ", not '" + optarg + "'");
            c.memory_mib = (unsigned long)n;
            break;
        }
        case kClick:
            if (std::string(optarg) != "left" && std::string(optarg) != "right")
                return usage_error(std::string("--click takes left or right, not '") + optarg + "'");
            c.clicks.push_back(optarg);
            break;
        case ':': return usage_error(given.substr(0, given.find('=')) + " needs a value");
        default: {
            std::string bad;
            if (const int read = read_plot_option(o, optarg, c.plot, bad)) {
                if (read < 0) return usage_error(bad);
                break;
            }
            return usage_error("unknown argument '" + given + "'");
        }
        }
    }
    for (; optind < argc; ++optind) c.operands.push_back(argv[optind]);  // after "--"
    return 0;
}

}  // namespace quaverna
