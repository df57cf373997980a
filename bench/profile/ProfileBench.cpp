// 1,000 lookups in a settings file of 200 keys (ten sections of twenty, as
// "Reslist.ini" is laid out) through GetPrivateProfileStringA, beside the
// same lookups done by reading the file once with std::ifstream into a
// std::map keyed by lower-cased "section/key", in the same run. Prints the
// ratio (profile calls / map). Each profile call still maps the path and
// stats the file, so it answers for the file as it is now, and those two
// system calls are most of its time; the map side checks nothing. The aim
// is at most 40; reading and parsing the file at every lookup, as the calls
// once did, made it about 180 for this file, growing with the file. Beside
// each time, the minor page faults of that side. Each time is the median of rounds run in
// turn after a warm-up, in processor time (BenchCompare.h).
#include "../BenchCompare.h"
#include "../BenchScratch.h"
#include "platform/Windows.h"

#include <sys/resource.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kSections = 10;
constexpr int kKeysPerSection = 20;
constexpr int kLookups = 1000;

long MinorFaults() {
    struct rusage u {};
    getrusage(RUSAGE_THREAD, &u);
    return u.ru_minflt;
}

struct Query {
    std::string section, key;
};

std::vector<Query> WriteSettings(const char* path) {
    std::string text = "; lobby settings\r\n";
    std::vector<Query> queries;
    for (int s = 0; s < kSections; ++s) {
        text += "[Section" + std::to_string(s) + "]\r\n";
        for (int k = 0; k < kKeysPerSection; ++k) {
            text += "Key" + std::to_string(k) + " = http://www.example.com/page" + std::to_string(s * 100 + k) +
                    ".html?part=%d\r\n";
            queries.push_back({"section" + std::to_string(s), "KEY" + std::to_string(k)});
        }
        text += "\r\n";
    }
    std::ofstream(path, std::ios::binary) << text;
    return queries;
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return std::string();
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

double RunProfile(const std::vector<Query>& queries, size_t& check) {
    const double t0 = ThreadSeconds();
    size_t sum = 0;
    char buffer[256];
    for (int i = 0; i < kLookups; ++i) {
        const Query& q = queries[static_cast<size_t>(i) % queries.size()];
        sum += GetPrivateProfileStringA(q.section.c_str(), q.key.c_str(), "", buffer, sizeof buffer, "Reslist.ini");
    }
    check = sum;
    return ThreadSeconds() - t0;
}

double RunMap(const std::vector<Query>& queries, size_t& check) {
    const double t0 = ThreadSeconds();
    std::map<std::string, std::string> values;
    std::ifstream in("Reslist.ini", std::ios::binary);
    std::string line, section;
    while (std::getline(in, line)) {
        line = Trim(line);
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            section = Lower(Trim(line.substr(1, line.find(']') - 1)));
            continue;
        }
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        values.emplace(section + "/" + Lower(Trim(line.substr(0, eq))), Trim(line.substr(eq + 1)));
    }
    size_t sum = 0;
    for (int i = 0; i < kLookups; ++i) {
        const Query& q = queries[static_cast<size_t>(i) % queries.size()];
        auto it = values.find(Lower(q.section) + "/" + Lower(q.key));
        if (it != values.end()) sum += it->second.size();
    }
    check = sum;
    return ThreadSeconds() - t0;
}

}  // namespace

int main() {
    BenchScratch scratch("bench_profile_lookups");
    const bool quick = std::getenv("OSTREL_BENCH_QUICK") != nullptr;
    const int rounds = quick ? 5 : 41;
    const std::vector<Query> queries = WriteSettings("Reslist.ini");
    size_t a = 0, b = 0;
    auto measured = [](const std::function<double()>& run) {
        const long f0 = MinorFaults();
        const double t = run();
        return std::make_pair(t, MinorFaults() - f0);
    };
    BenchSide profileSide{[&] { return measured([&] { return RunProfile(queries, a); }); }, {}};
    BenchSide mapSide{[&] { return measured([&] { return RunMap(queries, b); }); }, {}};
    BenchCompare(rounds, profileSide, mapSide);
    const auto [profile, profileFaults] = profileSide.Median();
    const auto [map, mapFaults] = mapSide.Median();
    if (a != b) {
        std::fprintf(stderr, "the two sides found different values: %zu and %zu bytes\n", a, b);
        return 1;
    }
    std::printf("%d lookups in a file of %d keys through GetPrivateProfileStringA: %.3f ms, %ld minor faults "
                "(median of %d rounds)\n",
                kLookups, kSections * kKeysPerSection, profile * 1e3, profileFaults, rounds);
    std::printf("file read once with std::ifstream into std::map, same lookups: %.3f ms, %ld minor faults\n",
                map * 1e3, mapFaults);
    std::printf("ratio (profile calls / map): %.2f\n", profile / map);
    return 0;
}
