// The check of calls between folders reads what the compiler makes: the
// suite compiles small sources, laid out in folders as a library's objects
// are in its build tree, and runs the check over them with a floor plan, as
// platform_call_check does over libplatform's objects.
#include "support/Process.h"
#include "support/Scratch.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

// Each story is told by a few folders, named "<story>_<folder>"; "@" in a
// source stands for "_<story>", so the stories' symbols never meet.
struct Source {
    const char* folder;
    const char* text;
};
struct Story {
    const char* name;
    std::vector<Source> sources;
    const char* plan;  // its lines of the floor plan
    bool passes;
};

const char* const kLow = "int Low@() { return 1; }\n";
const char* const kHigh = "int High@() { return 2; }\n";
const char* const kLowCallsHigh = "int High@();\nint Low@() { return High@(); }\n";
const char* const kHighCallsLow = "int Low@();\nint High@() { return Low@(); }\n";
// A template whose definition only the objects that make its instance see:
// an instance made explicitly is a weak definition.
const char* const kTwiceMade = "template <class T> T Twice@(T v) { return v + v; }\ntemplate int Twice@<int>(int);\n";
const char* const kTwiceUsed = "template <class T> T Twice@(T);\nint Low@() { return Twice@(2); }\n";

const Story kStories[] = {
    {"down", {{"low", kLow}, {"high", kHighCallsLow}}, "down_low:\ndown_high: down_low\n", true},
    // What the floor below stands on, the floor above stands on too.
    {"through", {{"low", kLow}, {"mid", kHigh}, {"high", kHighCallsLow}},
     "through_low:\nthrough_mid: through_low\nthrough_high: through_mid\n", true},
    {"up", {{"low", kLowCallsHigh}, {"high", kHigh}}, "up_low:\nup_high: up_low\n", false},
    {"both", {{"low", kLowCallsHigh}, {"high", kHighCallsLow}}, "both_low:\nboth_high: both_low\n", false},
    {"beside", {{"low", kLowCallsHigh}, {"high", kHigh}}, "beside_low:\nbeside_high:\n", false},
    {"made_above", {{"low", kTwiceUsed}, {"high", kTwiceMade}}, "made_above_low:\nmade_above_high: made_above_low\n",
     false},
    // The instance is made in another object of the folder that uses it.
    {"made_here", {{"low", kTwiceUsed}, {"low", kTwiceMade}, {"high", kTwiceMade}},
     "made_here_low:\nmade_here_high: made_here_low\n", true},
};

std::string Named(const char* text, const std::string& name) {
    std::string out;
    for (const char* c = text; *c; ++c) out += *c == '@' ? "_" + name : std::string(1, *c);
    return out;
}

class CallCheck : public ::testing::Test {
protected:
    // Compiles every story's sources, side by side, into the objects a
    // build tree holds for them (lib.dir/src/<folder>/<file>.o), once for
    // the suite.
    static void SetUpTestSuite() {
        s_scratch = new testsupport::ScratchDir("calls");
        s_objects = new std::map<std::string, std::vector<std::string>>;
        std::vector<pid_t> compilers;
        for (const Story& story : kStories) {
            for (size_t i = 0; i < story.sources.size(); ++i) {
                const std::string folder = std::string(story.name) + "_" + story.sources[i].folder;
                const std::string source = s_scratch->Path("lib.dir/src/" + folder + "/" + std::to_string(i) + ".cpp");
                if (!testsupport::WriteFile(source, Named(story.sources[i].text, story.name))) continue;
                (*s_objects)[story.name].push_back(source + ".o");
                compilers.push_back(testsupport::Spawn(
                    {CALL_CHECK_CXX, "-std=c++17", "-O0", "-fPIC", "-c", source, "-o", source + ".o"}));
            }
        }
        for (pid_t pid : compilers) EXPECT_EQ(0, testsupport::WaitExit(pid, 60000));
    }
    static void TearDownTestSuite() {
        delete s_objects;
        delete s_scratch;
    }

    struct Verdict {
        int status = -1;
        std::string said;  // standard output and error
    };
    // Runs the check over the objects of `stories` with `plan`.
    static Verdict Check(const std::vector<const Story*>& stories, const std::string& plan) {
        std::string objects;
        for (const Story* story : stories)
            for (const std::string& object : (*s_objects)[story->name]) objects += object + "\n";
        Verdict verdict;
        if (!testsupport::WriteFile(s_scratch->Path("plan.txt"), plan) ||
            !testsupport::WriteFile(s_scratch->Path("objects.txt"), objects))
            return verdict;
        const std::string said = s_scratch->Path("said.txt");
        const int fd = open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) return verdict;
        testsupport::SpawnOptions options;
        options.stdoutFd = fd;
        options.stderrFd = fd;
        const pid_t pid = testsupport::Spawn({CALL_CHECK_PYTHON, CALL_CHECK_SCRIPT, "--nm", CALL_CHECK_NM, "--plan",
                                              s_scratch->Path("plan.txt"), "--objects", s_scratch->Path("objects.txt")},
                                             options);
        verdict.status = testsupport::WaitExit(pid, 60000);
        close(fd);
        verdict.said = testsupport::ReadFile(said);
        return verdict;
    }

    static testsupport::ScratchDir* s_scratch;
    static std::map<std::string, std::vector<std::string>>* s_objects;  // each story's
};

testsupport::ScratchDir* CallCheck::s_scratch = nullptr;
std::map<std::string, std::vector<std::string>>* CallCheck::s_objects = nullptr;

TEST_F(CallCheck, NamesEachPairOfFoldersPastThePlanAndPassesTheRest) {
    std::vector<const Story*> all, passing;
    std::string plan, passingPlan;
    for (const Story& story : kStories) {
        all.push_back(&story);
        plan += story.plan;
        if (story.passes) {
            passing.push_back(&story);
            passingPlan += story.plan;
        }
    }
    const Verdict refused = Check(all, plan);
    EXPECT_EQ(1, refused.status) << refused.said;
    for (const char* mention : {
             "between 4 pairs of folders:",
             "up_low calls up_high:\n    up_low takes 1 symbol from up_high, which stands above it:\n"
             "      High_up()  (in 0.cpp.o)",
             "both_high and both_low take from each other:\n"
             "    both_low takes 1 symbol from both_high, which stands above it:",
             "    both_high takes 1 symbol from both_low, which stands below it:\n      Low_both()  (in 1.cpp.o)",
             "beside_low takes 1 symbol from beside_high, which the plan does not put below it:",
             "made_above_low takes 1 symbol from made_above_high, which stands above it:\n"
             "      int Twice_made_above<int>(int)  (in 0.cpp.o)",
         })
        EXPECT_NE(std::string::npos, refused.said.find(mention)) << mention << "\nin:\n" << refused.said;
    for (const Story* story : passing)
        EXPECT_EQ(std::string::npos, refused.said.find(std::string(story->name) + "_")) << story->name << "\nin:\n"
                                                                                         << refused.said;

    const Verdict passed = Check(passing, passingPlan);
    EXPECT_EQ(0, passed.status) << passed.said;
    EXPECT_NE(std::string::npos, passed.said.find("keep to their floors")) << passed.said;
}

TEST_F(CallCheck, RefusesAPlanThatMissesAFolderOrGoesRound) {
    const std::vector<const Story*> down{&kStories[0]};
    const Verdict missing = Check(down, "down_low:\n");
    EXPECT_EQ(1, missing.status) << missing.said;
    EXPECT_NE(std::string::npos, missing.said.find("down_high: a folder with objects that is not on the floor plan"))
        << missing.said;
    const Verdict round = Check(down, "down_low: down_high\ndown_high: down_low\n");
    EXPECT_EQ(1, round.status) << round.said;
    EXPECT_NE(std::string::npos, round.said.find("The floor plan goes round")) << round.said;
}

}  // namespace
