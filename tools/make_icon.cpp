// Writes the program's icon as a PNG for the desktop entry:  make_icon OUT.png [SIZE]
// (SIZE defaults to 256). Draws with the program's own code; needs no display.
#include <QImage>
#include <QString>
#include <cstdlib>
#include <iostream>
#include <string>

#include "app/app_icon.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::cerr << "usage: make_icon OUT.png [SIZE]\n";
        return 2;
    }
    int size = 256;
    if (argc == 3) {
        char* end = nullptr;
        const long value = std::strtol(argv[2], &end, 10);
        if (end == argv[2] || *end != '\0' || value < 16 || value > 1024) {
            std::cerr << "make_icon: SIZE must be a number from 16 to 1024\n";
            return 2;
        }
        size = static_cast<int>(value);
    }
    if (!kzisp::drawAppIcon(size).save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::cerr << "make_icon: cannot write " << argv[1] << '\n';
        return 1;
    }
    return 0;
}
