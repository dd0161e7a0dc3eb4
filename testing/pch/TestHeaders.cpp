// The program that precompiles GoogleTest's headers for every test program
// (kit_test_precompiled_headers in cmake/KitTargets.cmake).  It has no code of
// its own: its header is made with the test programs' flags and none of their
// macros, which a reused header must not carry.
