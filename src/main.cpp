#include "app/KorvexMain.h"

int main(int argc, char** argv) { return korvex::KorvexMain(argc, argv); }
