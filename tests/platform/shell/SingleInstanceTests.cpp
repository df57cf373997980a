// Single instance: a named mutex seen across processes of the user, free
// again once its holder dies.
#include "ShellTestSupport.h"

#include "platform/Kernel.h"
#include "platform/Shell.h"

using shelltest::Child;

namespace {

// Each test gets its own runtime folder, and Env() hands that folder's environment to child
// processes so the peers look up names in the same place as this process.
class SingleInstance : public ::testing::Test {
protected:
    std::vector<std::string> Env() { return m_runtime.Env(); }
    shelltest::RuntimeFolder m_runtime;
};

TEST_F(SingleInstance, SecondProcessSeesTheNameUntilTheFirstDies) {
    // Kept behind a pointer so it can be killed part-way through, while the other children are
    // plain locals.
    auto first = std::make_unique<Child>(std::vector<std::string>{SHELL_PEER, "mutex", "KESTOVA_HALL_C"}, Env());
    // The peer answers "held" once it has the name, so everything after runs while the first
    // process holds it.
    ASSERT_EQ("held", first->ReadLine());
    {
        // Scoped so this peer ends before the test creates the name itself.
        Child second({SHELL_PEER, "mutex", "KESTOVA_HALL_C"}, Env());
        EXPECT_EQ("exists", second.ReadLine());
    }
    HANDLE mine = CreateMutexW(nullptr, FALSE, u"KESTOVA_HALL_C");
    ASSERT_NE(nullptr, mine);
    // Opening an existing name still returns a handle, and only the last error tells the caller
    // that it already existed.
    EXPECT_EQ(static_cast<DWORD>(ERROR_ALREADY_EXISTS), GetLastError());
    CloseHandle(mine);

    first->Kill();  // SIGKILL: the lock goes with the process
    // ERROR_SUCCESS here shows that the killed holder's claim ended with it and that this process
    // made the name anew.
    mine = CreateMutexW(nullptr, FALSE, u"KESTOVA_HALL_C");
    ASSERT_NE(nullptr, mine);
    EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), GetLastError());
    // This process is now the holder, so a new peer sees the name as taken.
    Child third({SHELL_PEER, "mutex", "KESTOVA_HALL_C"}, Env());
    EXPECT_EQ("exists", third.ReadLine());
    CloseHandle(mine);
}

TEST_F(SingleInstance, NamesAreKeptApartAndOddNamesAreSafe) {
    HANDLE a = CreateMutexA(nullptr, FALSE, "Global\\..\\..\\etc");
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), GetLastError());
    HANDLE b = CreateMutexA(nullptr, FALSE, "Global\\..\\..\\etc");
    EXPECT_EQ(static_cast<DWORD>(ERROR_ALREADY_EXISTS), GetLastError());
    // Forward slashes make a different name from the backslash form, so this is a new lock rather
    // than a third handle to the first.
    HANDLE c = CreateMutexA(nullptr, FALSE, "Global/../../etc");
    EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), GetLastError());
    // Every lock file lies in the runtime folder itself.
    for (const auto& e : std::filesystem::recursive_directory_iterator(m_runtime.Path())) {
        if (e.is_regular_file()) {
            // However many ".." parts a name has, its lock file lands directly in the ostrel
            // folder under the runtime folder.
            EXPECT_EQ(m_runtime.Path() + "/ostrel", e.path().parent_path().string());
        }
    }
    CloseHandle(a);
    CloseHandle(b);
    CloseHandle(c);
    // With the last handle closed the name is free again.
    HANDLE d = CreateMutexA(nullptr, FALSE, "Global\\..\\..\\etc");
    // a and b were two handles on one name, and only after both are closed does a new create
    // report ERROR_SUCCESS.
    EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), GetLastError());
    CloseHandle(d);
}

TEST_F(SingleInstance, RuntimeFolderOpenToOthersIsRefused) {
    // Gives the runtime folder world-writable permissions.
    chmod(m_runtime.Path().c_str(), 0777);
    // Falls back to the private folder under /tmp rather than using it.
    EXPECT_EQ("/tmp/ostrel-" + std::to_string(getuid()) + "/ostrel", platform::RuntimeDirectory());
}

TEST(Mutex, OwnedRecursivelyByOneThread) {
    // Created already owned, so this thread holds it once.
    HANDLE m = CreateMutexA(nullptr, TRUE, nullptr);
    ASSERT_NE(nullptr, m);
    // A wait by the owning thread succeeds at once and raises its hold to two.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(m, 0));  // recursive
    DWORD otherResult = 0;
    std::thread([&] { otherResult = WaitForSingleObject(m, 0); }).join();
    // Another thread cannot take it while it is held, so a zero time-out gives WAIT_TIMEOUT.
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), otherResult);
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_TRUE(ReleaseMutex(m));
    // Two releases match the two holds, and a third fails because the thread no longer owns it.
    EXPECT_FALSE(ReleaseMutex(m));
    std::thread([&] {
        otherResult = WaitForSingleObject(m, 0);
        ReleaseMutex(m);
    }).join();
    // Once it is fully released, another thread can take it.
    EXPECT_EQ(WAIT_OBJECT_0, otherResult);
    CloseHandle(m);
}

}  // namespace
