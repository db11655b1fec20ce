// A small module for the loader test.
extern "C" __attribute__((visibility("default"))) int pf_test_answer() { return 42; }
