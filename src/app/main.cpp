#include <cstdio>

int main(int argc, char** argv) {
    std::puts("Quillstone Pro");
    return 0;
}
