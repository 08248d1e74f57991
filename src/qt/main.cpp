// vantel3-updater: updates a Vantel 3 device from the package folder ./data.
#include "qt/updater_main.h"

int main(int argc, char** argv) {
  return vantel3::qt::UpdaterMain(argc, argv);
}
