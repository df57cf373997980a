// Installing a signed patch over a test installation: all of it or, on any
// fault, none of it (the folder byte-identical afterwards).
#include "common/LuntheTestSupport.h"

#include "PatchInstaller.h"

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::ScratchDir;
using testsupport::WriteFile;

// Each test gets fresh scratch folders: m_keys holds the generated key pair, and m_inst is the
// installation that SetUp fills with old files and that InstallPatch is run on.
class PatchInstall : public ::testing::Test {
protected:
    // Only the public half of the new key is copied into keys/update.pub, where the "no public
    // key" case shows InstallPatch looks for it; the private half stays in m_keys for
    // luntest::Sign.
    void SetUp() override {
        m_key = luntest::MakeKey(m_keys.Path());
        WriteFile(Inst("keys/update.pub"), ReadFile(m_key.publicPem));
        WriteFile(Inst("hall"), "old hall");
        // Mode 0750 differs from the @755 that later patches give "hall", so a test can tell
        // whether a replaced file kept its own mode or took the entry's.
        chmod(Inst("hall").c_str(), 0750);
        // The capital R is deliberate: patches name "reslist.ini" in lower case to check that
        // entries meet existing files whatever their case.
        WriteFile(Inst("Reslist.ini"), "[GeneralInfo]\nHALLDLG_NAME=old\n");
        WriteFile(Inst("skin/a.bmp"), "old skin");
        WriteFile(Inst("hallpack.txt"), "version 1");
    }
    std::string Inst(const std::string& name) const { return m_inst.Path(name); }

    // hallpack.zip in the installation from `entries`, signed with `key`
    // (the installation's own key unless given; none when `sign` is false).
    void Patch(std::vector<std::string> entries, bool sign = true, const luntest::TestKey* key = nullptr) {
        // The entries in this file take the forms "name=content", "name@mode=content",
        // "name!crc=content" for an entry stored with a wrong CRC, and "name->target" for a link
        // entry.
        std::vector<std::string> argv = {"python3", std::string(OSTREL_SOURCE_DIR) + "/tests/updater/common/make_patch.py",
                                         Inst("hallpack.zip")};
        argv.insert(argv.end(), entries.begin(), entries.end());
        ASSERT_EQ(0, luntest::Run(argv));
        // The signature goes to hallpack.zip.sig beside the archive; with sign false no .sig file
        // is written at all.
        if (sign) luntest::Sign(key ? *key : m_key, Inst("hallpack.zip"), Inst("hallpack.zip.sig"));
    }

    ScratchDir m_keys{"patchkeys"};
    ScratchDir m_inst{"patchinst"};
    luntest::TestKey m_key;
};

// "hallpack.txt" is first in the archive but last in r.written, while the other five keep their
// archive order.
TEST_F(PatchInstall, SignedPatchLandsWithTheListLastAndModesKept) {
    Patch({"hallpack.txt=version 2", "hall@755=new hall", "reslist.ini=[GeneralInfo]\nHALLDLG_NAME=new\n",
           "skin/a.bmp=new skin", "games/chess/chess.so@700=module", "lunthe@755=new updater"});
    updater::PatchReport r = updater::InstallPatch(m_inst.Path());
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ((std::vector<std::string>{"hall", "reslist.ini", "skin/a.bmp", "games/chess/chess.so", "lunthe",
                                        "hallpack.txt"}),
              r.written);
    EXPECT_EQ("new hall", ReadFile(Inst("hall")));
    EXPECT_EQ(0750u, luntest::ModeOf(Inst("hall")));  // a replaced file keeps its mode
    // Names meet existing files whatever their case: no second "reslist.ini".
    EXPECT_EQ("[GeneralInfo]\nHALLDLG_NAME=new\n", ReadFile(Inst("Reslist.ini")));
    // This passes when no lower-case file exists, or when both names resolve to one file on a
    // case-insensitive filesystem.
    EXPECT_FALSE(fs::exists(Inst("reslist.ini")) && !fs::equivalent(Inst("reslist.ini"), Inst("Reslist.ini")));
    EXPECT_EQ("module", ReadFile(Inst("games/chess/chess.so")));
    // New files take the mode their entry carries: 700 here and 755 for "lunthe".
    EXPECT_EQ(0700u, luntest::ModeOf(Inst("games/chess/chess.so")));
    EXPECT_EQ(0755u, luntest::ModeOf(Inst("lunthe")));
    EXPECT_EQ("version 2", ReadFile(Inst("hallpack.txt")));
    // Nothing of the work is left behind.
    for (auto& e : fs::directory_iterator(m_inst.Path()))
        EXPECT_EQ(std::string::npos, e.path().filename().string().find(".lunthe-")) << e.path();
}

// With no "hallpack.txt" entry, r.written is plain archive order and the installed list keeps
// "version 1".
TEST_F(PatchInstall, WithoutAListEveryEntryIsWrittenOnce) {
    Patch({"one.txt=1", "two.txt=2"});
    updater::PatchReport r = updater::InstallPatch(m_inst.Path());
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ((std::vector<std::string>{"one.txt", "two.txt"}), r.written);
    EXPECT_EQ("version 1", ReadFile(Inst("hallpack.txt")));
}

// A wrong CRC on "skin/a.bmp" fails the whole install (see the fault cases), but on the "lunthe"
// entry only that entry is dropped: the existing "lunthe" keeps its bytes and the rest is written.
TEST_F(PatchInstall, AFailedUpdaterEntryIsLeftOutAndTheRestLands) {
    Patch({"hall=new hall", "lunthe!crc=broken updater", "hallpack.txt=version 2"});
    WriteFile(Inst("lunthe"), "running updater");
    updater::PatchReport r = updater::InstallPatch(m_inst.Path());
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ((std::vector<std::string>{"hall", "hallpack.txt"}), r.written);
    EXPECT_EQ("running updater", ReadFile(Inst("lunthe")));
    EXPECT_EQ("new hall", ReadFile(Inst("hall")));
}

// Each fault leaves the installation exactly as it was.
TEST_F(PatchInstall, AnyFaultLeavesTheInstallationByteIdentical) {
    ScratchDir other("patchother");
    // A second key pair whose public half is never put in keys/update.pub, so its signatures must
    // be refused.
    const luntest::TestKey stranger = luntest::MakeKey(other.Path(), "stranger");
    struct Case {
        const char* what;
        std::vector<std::string> entries;
        enum { Signed, Unsigned, ByStranger, TamperedAfter, BadSignatureFile } signing;
        // Runs after signing and before the "before" snapshot, so what it makes on disk counts as
        // the state that must survive.
        void (*prepare)(const std::string& inst);
    } cases[] = {
        {"unsigned", {"hall=evil"}, Case::Unsigned, nullptr},
        {"signed by another key", {"hall=evil"}, Case::ByStranger, nullptr},
        {"changed after signing", {"hall=evil"}, Case::TamperedAfter, nullptr},
        {"signature file of the wrong size", {"hall=evil"}, Case::BadSignatureFile, nullptr},
        {"bad CRC in the middle", {"hall=new", "skin/a.bmp!crc=bad", "hallpack.txt=v2"}, Case::Signed, nullptr},
        {"traversal", {"hall=new", "../escape=x", "hallpack.txt=v2"}, Case::Signed, nullptr},
        {"symbolic link entry", {"hall=new", "evil->/etc/passwd"}, Case::Signed, nullptr},
        {"folder where a file goes", {"hall=new", "skin/a.bmp=n", "data=x", "hallpack.txt=v2"}, Case::Signed,
         [](const std::string& inst) { fs::create_directories(inst + "/data/keep"); }},
        {"folder that is a link", {"hall=new", "out/x=y"}, Case::Signed,
         [](const std::string& inst) { fs::create_directory_symlink("/tmp", inst + "/out"); }},
        // A folder of that name would be taken for one the updater left.
        {"entry named as the updater's own folders", {"hall=new", ".lunthe-backup-Ab12Cd/journal=x"}, Case::Signed,
         nullptr},
        {"no public key", {"hall=new"}, Case::Signed,
         [](const std::string& inst) { fs::remove(inst + "/keys/update.pub"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case builds its own installation rather than using m_inst, so one case's leftovers
        // cannot reach the next.
        ScratchDir inst("patchfault");
        WriteFile(inst.Path("keys/update.pub"), ReadFile(m_key.publicPem));
        WriteFile(inst.Path("hall"), "old hall");
        WriteFile(inst.Path("skin/a.bmp"), "old skin");
        WriteFile(inst.Path("hallpack.txt"), "version 1");
        std::vector<std::string> argv = {"python3", std::string(OSTREL_SOURCE_DIR) + "/tests/updater/common/make_patch.py",
                                         inst.Path("hallpack.zip")};
        argv.insert(argv.end(), c.entries.begin(), c.entries.end());
        ASSERT_EQ(0, luntest::Run(argv));
        const std::string zip = inst.Path("hallpack.zip"), sig = zip + ".sig";
        switch (c.signing) {
        case Case::Signed: luntest::Sign(m_key, zip, sig); break;
        case Case::Unsigned: break;
        case Case::ByStranger: luntest::Sign(stranger, zip, sig); break;
        case Case::TamperedAfter: {
            // The archive is signed first and changed afterwards, so only the signature check, not
            // the zip reader, can reject it.
            luntest::Sign(m_key, zip, sig);
            std::string bytes = ReadFile(zip);
            bytes[bytes.size() - 1] ^= 1;  // the archive comment length's high byte: still a zip to a lax reader
            WriteFile(zip, bytes);
            break;
        }
        case Case::BadSignatureFile:
            luntest::Sign(m_key, zip, sig);
            // Appending one byte keeps the signature bytes but makes the file one byte too long.
            WriteFile(sig, ReadFile(sig) + "x");
            break;
        }
        if (c.prepare) c.prepare(inst.Path());
        const auto before = luntest::Snapshot(inst.Path());
        updater::PatchReport r = updater::InstallPatch(inst.Path());
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.error.empty());
        EXPECT_EQ(before, luntest::Snapshot(inst.Path()));
    }
    // The cases never touch the fixture's installation, which still holds what SetUp wrote.
    EXPECT_EQ("old hall", ReadFile(Inst("hall")));
}

}  // namespace
