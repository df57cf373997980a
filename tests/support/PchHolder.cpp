// Holds the precompiled header that the suites reuse (see ostrel_test_pch in
// cmake/Helpers.cmake); the program itself is never run.
int main() { return 0; }
