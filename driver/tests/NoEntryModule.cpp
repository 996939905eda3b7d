// A library in the driver folder that is no driver: it lacks the entry point.
extern "C" __attribute__((visibility("default"))) int SomethingElse()
{
    return 42;
}
