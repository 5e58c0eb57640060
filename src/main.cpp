// The process entry: the only place that links the program with the GTK back end.
#include <cstdio>

int main() {
    std::fputs("vespera: the application shell is not built yet\n", stderr);
    return 1;
}
