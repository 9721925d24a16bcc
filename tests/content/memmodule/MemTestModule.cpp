// A small shared library for the in-memory loader's test: a few exported functions and a value
// its constructor sets, so the test sees that the module's initialisation ran.
extern "C" {

static int g_loaded = 0;

__attribute__((constructor)) static void MemTestLoaded() { g_loaded = 42; }

__attribute__((visibility("default"))) int MemTest_Add(int a, int b) { return a + b; }
__attribute__((visibility("default"))) int MemTest_Loaded() { return g_loaded; }
__attribute__((visibility("default"))) const char* MemTest_Name() { return "memtest"; }
}
