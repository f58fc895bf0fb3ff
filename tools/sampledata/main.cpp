// Writes the sample data folder: sampledata <folder>.
//
// Where its content is made:
// - sampledata.cpp writes the folder (SampleDataWrite); levels.cpp holds the table of levels,
//   puts levels 0 and 1 together and has what every small level shares.
// - levelNN.cpp: level NN and the rows played on it (level02 row 29, level04 row 26, level05 row
//   30, level06 rows 38 and 39, level07 row 31, level09 row 32, level10 row 33, level11 row 34).
// - campaign_rowNN.cpp, campaign_rowsNN_MM.cpp: what row NN, or rows NN to MM, add to the levels
//   (most to level 0). Row 1 is mission1.cpp (with the helpers every row's file uses) and race.cpp; row 19's
//   ramp and pond creature are expedition.cpp; the rows' words are briefings.cpp.
// - The rest is named by what it makes: objects, player, tools, creatures, smallcreatures, bosses,
//   effects, worldeffects, levelobjects, rocksandlevers, leveldevices, missions (the city's bays,
//   drop points and mining), looks, shapes, surfaces, animated, world, fonts, frontend, hud,
//   titleboard, credits, multiplayer.
#include "tools/sampledata/sampledata.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: sampledata <folder>\n");
        return 2;
    }
    if (!SampleDataWrite(argv[1])) {
        std::fprintf(stderr, "sampledata: could not write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
