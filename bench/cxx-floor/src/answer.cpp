// Returns the constant 42 through a symbol with C linkage.
extern "C" int bench_answer() { return 42; }
