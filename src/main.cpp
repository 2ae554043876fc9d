/*
 * Hands the command line to RunApplication and returns its result.
 */
#include "app/unit.h"

int main(int argc, char** argv) { return RunApplication(argc, argv); }
