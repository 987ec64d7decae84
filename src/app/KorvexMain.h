// The program entry: decides between the batch tool and the windowed program.
#pragma once

namespace korvex {

int KorvexMain(int argc, char** argv);

}  // namespace korvex
