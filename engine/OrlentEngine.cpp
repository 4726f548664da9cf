// OrlentEngine: the cutting-plan optimisation engine (command line and job server).
#include "uNxEntry.h"
#include "uZrCmdLine.h"

int main(int argc, char** argv) {
  TZrCmdLine::SetArgs(argc, argv);
  return NxRunEntry();
}
