// velmar_harness JOB.json: checks the job, runs it once and prints the dump of the layout handed over. The job's
// "env" object is the whole environment the run sees. Bad input: the message on standard error, exit code 2.
#include <iostream>

#include "VelmarHarness.h"
#include "uZrExceptions.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: velmar_harness JOB.json\n";
    return 2;
  }
  try {
    std::unique_ptr<TVelmarHarnessJob> lJob = ReadVelmarHarnessJobFile(argv[1]);
    std::cout << RunVelmarHarnessJob(*lJob).Dump;
    return 0;
  } catch (const EArgumentException& lError) {
    std::cerr << lError.what() << "\n";
    return 2;
  } catch (const std::exception& lError) {
    std::cerr << lError.what() << "\n";
    return 1;
  }
}
