#include "AppEntry.h"

int main(int argc, char** argv) { return RunGlimoraVideo(argc, argv); }
