// The process entry: the only place that links the program with the GTK back end.
#include "app/run_app.h"

int main(int argc, char** argv) { return vespera::app::process_main(argc, argv); }
