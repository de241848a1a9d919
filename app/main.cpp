// varnex-maintenance: the desktop table maintenance utility.
#include "maintenance_windows.h"

int main(int argc, char** argv) { return varnex::app::RunMaintenanceApplication(argc, argv); }
