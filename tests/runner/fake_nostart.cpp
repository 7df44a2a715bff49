// A library without the "start" export.
extern "C" __attribute__((visibility("default"))) int somethingElse() { return 1; }
