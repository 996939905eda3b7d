// The workstation program. Everything lives in the app library.
#include "app/Workstation.h"

int main(int argc, char** argv)
{
    return app::runWorkstation(argc, argv);
}
