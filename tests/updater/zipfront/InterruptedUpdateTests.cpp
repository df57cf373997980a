// An update cut short at each point of its work (the updater run in a
// child that ends itself there, as a kill would end it), then settled by
// the lobby's start or the updater's next run: the installation is wholly
// old or wholly new, and none of the updater's folders stays.
#include "common/LuntheTestSupport.h"

#include "PatchInstaller.h"
#include "UpdateJournal.h"

#include <signal.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::ScratchDir;
using testsupport::WriteFile;

constexpr int kReplaced = 30;  // skin/0.bmp ...: files the patch replaces
constexpr int kAdded = 10;     // games/new/0.txt ...: files it adds, in folders it makes
constexpr size_t kFiles = kReplaced + kAdded + 1;  // and "hallpack.txt", last

std::vector<std::string> WorkFolders(const std::string& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind(".lunthe-", 0) == 0) out.push_back(e.path().filename().string());
    return out;
}

// The updater cut short at `phase` after `files` files: its exit status
// (99 when it was cut there).
int RunCut(const std::string& inst, const char* phase, size_t files) {
    return luntest::Run({LUNTHE_CUT, inst, phase, std::to_string(files)});
}

class InterruptedUpdate : public ::testing::Test {
protected:
    void SetUp() override {
        const luntest::TestKey key = luntest::MakeKey(m_keys.Path());
        WriteFile(Tpl("keys/update.pub"), ReadFile(key.publicPem));
        WriteFile(Tpl("hall"), "old hall");
        chmod(Tpl("hall").c_str(), 0750);
        WriteFile(Tpl("hallpack.txt"), "version 1");
        std::vector<std::string> argv = {"python3", std::string(OSTREL_SOURCE_DIR) + "/tests/updater/common/make_patch.py",
                                         Tpl("hallpack.zip")};
        for (int i = 0; i < kReplaced; ++i) {
            WriteFile(Tpl("skin/" + std::to_string(i) + ".bmp"), "old skin " + std::to_string(i));
            argv.push_back("skin/" + std::to_string(i) + ".bmp=new skin " + std::to_string(i));
        }
        for (int i = 0; i < kAdded; ++i) argv.push_back("games/new/" + std::to_string(i) + ".txt=added " + std::to_string(i));
        argv.push_back("hallpack.txt=version 2");
        ASSERT_EQ(0, luntest::Run(argv));
        luntest::Sign(key, Tpl("hallpack.zip"), Tpl("hallpack.zip.sig"));
        m_old = luntest::Snapshot(m_template.Path());

        // What a whole update makes of it.
        ScratchDir twin("cutnew");
        Copy(twin.Path());
        updater::PatchReport r = updater::InstallPatch(twin.Path());
        ASSERT_TRUE(r.ok) << r.error;
        ASSERT_EQ(kFiles, r.written.size());
        m_new = luntest::Snapshot(twin.Path());
    }
    std::string Tpl(const std::string& name) const { return m_template.Path(name); }
    void Copy(const std::string& to) const {
        fs::copy(m_template.Path(), to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }

    ScratchDir m_keys{"cutkeys"};
    ScratchDir m_template{"cuttpl"};
    std::map<std::string, std::string> m_old, m_new;
};

// Each point an update can be cut at, what the lobby's start makes of it,
// and that the updater's next run installs the patch whole from there.
TEST_F(InterruptedUpdate, CutAtAnyPointIsSettledWhollyOldOrWhollyNew) {
    enum class Settled { Old, New };
    struct Case {
        const char* phase;
        size_t files;
        bool mixed;  // what the cut leaves is neither old nor new
        Settled settled;
    } const cases[] = {
        {"unpacking", 0, false, Settled::Old},
        {"staged", 0, false, Settled::Old},
        {"swapping", 0, false, Settled::Old},      // the journal written, nothing moved
        {"setting-aside", 0, true, Settled::Old},  // the first old file set aside: it is missing
        {"swapping", 1, true, Settled::Old},
        {"setting-aside", 17, true, Settled::Old},
        {"swapping", 17, true, Settled::Old},
        {"swapping", kReplaced + 3, true, Settled::Old},  // among the added files and folders
        {"setting-aside", kFiles - 1, true, Settled::Old},  // "hallpack.txt" set aside
        {"swapping", kFiles, false, Settled::Old},  // all in place, not yet said so: undone
        {"swapped", kFiles, false, Settled::New},   // said so: finished
    };
    enum class Next { LobbyStart, UpdaterRun };
    for (const Case& c : cases) {
        for (Next next : {Next::LobbyStart, Next::UpdaterRun}) {
            SCOPED_TRACE(std::string(c.phase) + " " + std::to_string(c.files) + ", then " +
                         (next == Next::LobbyStart ? "the lobby's start" : "the updater's next run"));
            ScratchDir inst("cutinst");
            Copy(inst.Path());
            ASSERT_EQ(99, RunCut(inst.Path(), c.phase, c.files));
            const auto cut = luntest::Snapshot(inst.Path());
            EXPECT_FALSE(WorkFolders(inst.Path()).empty());
            if (c.mixed) {
                EXPECT_NE(m_old, cut);
                EXPECT_NE(m_new, cut);
            }
            if (next == Next::LobbyStart) {
                const updater::RecoveryReport r = updater::RecoverInterruptedUpdate(inst.Path());
                EXPECT_TRUE(r.error.empty()) << r.error;
                EXPECT_FALSE(r.busy);
                EXPECT_EQ(c.settled == Settled::New ? m_new : m_old, luntest::Snapshot(inst.Path()));
            } else {
                const updater::PatchReport r = updater::InstallPatch(inst.Path());
                EXPECT_TRUE(r.ok) << r.error;
                EXPECT_EQ(m_new, luntest::Snapshot(inst.Path()));
            }
            EXPECT_EQ(std::vector<std::string>{}, WorkFolders(inst.Path()));
        }
    }
}

// A settling cut short after it put the old files back, before its
// folders went, is settled again by the next one to the same end.
TEST_F(InterruptedUpdate, SettlingCutShortIsSettledAgain) {
    ScratchDir inst("cutagain");
    Copy(inst.Path());
    ASSERT_EQ(99, RunCut(inst.Path(), "swapping", 17));
    std::string backup;
    for (const std::string& name : WorkFolders(inst.Path()))
        if (name.rfind(updater::kBackupPrefix, 0) == 0) backup = inst.Path(name);
    updater::SwapJournal journal;
    std::string error;
    ASSERT_EQ(updater::JournalRead::Read, updater::ReadSwapJournal(backup, journal, error)) << error;
    ASSERT_TRUE(updater::RollBackSwap(inst.Path(), backup, journal, error)) << error;
    auto undone = luntest::Snapshot(inst.Path());
    for (auto it = undone.begin(); it != undone.end();)
        it = it->first.rfind("/.lunthe-", 0) == 0 ? undone.erase(it) : std::next(it);
    EXPECT_EQ(m_old, undone);

    const updater::RecoveryReport r = updater::RecoverInterruptedUpdate(inst.Path());
    EXPECT_TRUE(r.error.empty()) << r.error;
    EXPECT_EQ(1, r.rolledBack);
    EXPECT_EQ(2, r.removed);
    EXPECT_EQ(m_old, luntest::Snapshot(inst.Path()));
}

// The lobby starting while an update swaps leaves that update alone; the
// update then finishes whole.
TEST_F(InterruptedUpdate, TheLobbysStartLeavesARunningUpdateAlone) {
    ScratchDir inst("cutbusy");
    Copy(inst.Path());
    const pid_t updater = testsupport::Spawn({LUNTHE_CUT, inst.Path(), "swapping", "17", "stop"});
    ASSERT_GT(updater, 0);
    int status = 0;
    ASSERT_EQ(updater, waitpid(updater, &status, WUNTRACED));
    ASSERT_TRUE(WIFSTOPPED(status));
    const auto during = luntest::Snapshot(inst.Path());
    const updater::RecoveryReport r = updater::RecoverInterruptedUpdate(inst.Path());
    EXPECT_TRUE(r.busy);
    EXPECT_EQ(during, luntest::Snapshot(inst.Path()));
    kill(updater, SIGCONT);
    EXPECT_EQ(0, testsupport::WaitExit(updater, 120000));
    EXPECT_EQ(m_new, luntest::Snapshot(inst.Path()));
}

// Journals written here byte by byte from the format, not by the updater.
constexpr char kBackup[] = ".lunthe-backup-Ab12Cd";
constexpr char kStaging[] = ".lunthe-staging-Xy34Zw";

std::string Journal(const std::string& phase, const std::string& steps) {
    return "lunthe swap journal 1\nphase " + phase + "\nstaging 22 .lunthe-staging-Xy34Zw\n" + steps + "end\n";
}

TEST(UpdateRecovery, AJournalCutMidSwapPutsEveryOldFileBack) {
    ScratchDir inst("journalinst");
    WriteFile(inst.Path("hall"), "new hall");
    WriteFile(inst.Path("games/x.txt"), "added");
    WriteFile(inst.Path("skin/a.bmp"), "old skin");                    // its step never ran
    WriteFile(inst.Path(std::string(kStaging) + "/skin/a.bmp"), "new skin");
    WriteFile(inst.Path(std::string(kStaging) + "/keep.txt"), "not yet moved");
    WriteFile(inst.Path(std::string(kBackup) + "/0"), "old hall");
    WriteFile(inst.Path(std::string(kBackup) + "/journal"),
              Journal("swapping", "D 5 games 0 \nR 4 hall 1 0\nA 11 games/x.txt 11 games/x.txt\nR 10 skin/a.bmp 1 1\n"
                                  "A 8 keep.txt 8 keep.txt\n"));
    const updater::RecoveryReport r = updater::RecoverInterruptedUpdate(inst.Path());
    EXPECT_TRUE(r.error.empty()) << r.error;
    EXPECT_EQ(1, r.rolledBack);
    EXPECT_EQ(2, r.removed);
    EXPECT_EQ("old hall", ReadFile(inst.Path("hall")));
    EXPECT_EQ("old skin", ReadFile(inst.Path("skin/a.bmp")));
    EXPECT_FALSE(fs::exists(inst.Path("games")));
    EXPECT_FALSE(fs::exists(inst.Path("keep.txt")));
    EXPECT_EQ(std::vector<std::string>{}, WorkFolders(inst.Path()));

    // Finished: the new files stay, the folders go.
    WriteFile(inst.Path(std::string(kBackup) + "/0"), "older hall");
    WriteFile(inst.Path(std::string(kBackup) + "/journal"), Journal("swapped", "R 4 hall 1 0\n"));
    WriteFile(inst.Path(std::string(kStaging) + "/left.txt"), "x");
    const updater::RecoveryReport done = updater::RecoverInterruptedUpdate(inst.Path());
    EXPECT_EQ(1, done.finished);
    EXPECT_EQ("old hall", ReadFile(inst.Path("hall")));
    EXPECT_EQ(std::vector<std::string>{}, WorkFolders(inst.Path()));
}

// A journal that is damaged, or names a path outside the installation or
// its work folders, moves nothing: its folder stays and the error is told.
TEST(UpdateRecovery, ADamagedOrStrayingJournalMovesNothing) {
    struct Case {
        const char* what;
        std::string journal;
    } const cases[] = {
        {"not a journal", "hello\n"},
        {"empty", ""},
        {"unknown phase", "lunthe swap journal 1\nphase done\nstaging 22 .lunthe-staging-Xy34Zw\nend\n"},
        {"cut before its end",
         "lunthe swap journal 1\nphase swapping\nstaging 22 .lunthe-staging-Xy34Zw\nR 4 hall 1 0\n"},
        {"bytes after its end", Journal("swapping", "R 4 hall 1 0\n") + "R 4 hall 1 0\n"},
        {"a length past the end", Journal("swapping", "R 400 hall 1 0\n")},
        {"a target above the installation", Journal("swapping", "R 7 ../hall 1 0\n")},
        {"an absolute target", Journal("swapping", "R 9 /tmp/hall 1 0\n")},
        {"a target in a work folder", Journal("swapping", "R 24 .lunthe-staging-Xy34Zw/a 1 0\n")},
        {"a backup outside the backup folder", Journal("swapping", "R 4 hall 4 ../0\n")},
        {"a staged file above staging", Journal("swapping", "A 4 hall 7 ../hall\n")},
        {"a staging folder of another name",
         "lunthe swap journal 1\nphase swapping\nstaging 4 keys\nR 4 hall 1 0\nend\n"},
        {"an unknown step", Journal("swapping", "X 4 hall 1 0\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir inst("journalbad");
        WriteFile(inst.Path("hall"), "new hall");
        WriteFile(inst.Path(std::string(kBackup) + "/0"), "old hall");
        WriteFile(inst.Path(std::string(kBackup) + "/journal"), c.journal);
        const auto before = luntest::Snapshot(inst.Path());
        const updater::RecoveryReport r = updater::RecoverInterruptedUpdate(inst.Path());
        EXPECT_FALSE(r.error.empty());
        EXPECT_EQ(before, luntest::Snapshot(inst.Path()));
        // The updater does not install over what it cannot settle.
        EXPECT_FALSE(updater::InstallPatch(inst.Path()).ok);
        EXPECT_EQ(before, luntest::Snapshot(inst.Path()));
    }
}

// Only the updater's own folders go: its exact names, directly inside the
// installation, real folders.
TEST(UpdateRecovery, OnlyTheUpdatersOwnFoldersAreRemoved) {
    ScratchDir inst("ownfolders"), outside("ownoutside");
    WriteFile(outside.Path("precious.txt"), "keep");
    const std::vector<std::string> stale = {".lunthe-staging-Zz99Zz", ".lunthe-backup-Yy88Yy"};
    for (const std::string& name : stale) WriteFile(inst.Path(name + "/a/b.txt"), "stale");
    const std::vector<std::string> kept = {".lunthe-staging-abc",   ".lunthe-staging-abcdefg", ".lunthe-backupX-abcdef",
                                           ".lunthe-staging-ab-def", ".Lunthe-staging-abcdef",  "lunthe-staging-abcdef",
                                           "sub/.lunthe-staging-Aa11Aa"};
    for (const std::string& name : kept) WriteFile(inst.Path(name + "/x.txt"), "mine");
    fs::create_directory_symlink(outside.Path(), inst.Path(".lunthe-staging-AbCdEf"));
    WriteFile(inst.Path(".lunthe-backup-QwErTy"), "a file, not a folder");

    const updater::RecoveryReport r = updater::RecoverInterruptedUpdate(inst.Path());
    EXPECT_TRUE(r.error.empty()) << r.error;
    EXPECT_EQ(2, r.removed);
    for (const std::string& name : stale) EXPECT_FALSE(fs::exists(inst.Path(name))) << name;
    for (const std::string& name : kept) EXPECT_EQ("mine", ReadFile(inst.Path(name + "/x.txt"))) << name;
    EXPECT_TRUE(fs::is_symlink(inst.Path(".lunthe-staging-AbCdEf")));
    EXPECT_EQ("keep", ReadFile(outside.Path("precious.txt")));
    EXPECT_EQ("a file, not a folder", ReadFile(inst.Path(".lunthe-backup-QwErTy")));
}

}  // namespace
