// A library the module tests load by path.
extern "C" __attribute__((visibility("default"))) int qm_test_add(int a, int b) { return a + b; }
