#pragma once

#include "batch/Arguments.h"
#include "data/FlimImage.h"
#include "export/Regions.h"
#include "workbench/WorkbenchState.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

// One export command run on one sample: load, intensity, selection, then the same core call that the
// window's handler makes. Every function answers an empty text on success, else the reason.
namespace flim::batch {

// The sets every sample of a run is compared with or summed over, loaded once and only read after.
struct SharedSets {
  CFlimImage set;        // the REF of ref, the BG of bg
  CFlimImage reference;  // save --scatter / --reference
  CFlimImage background; // save --background
  // The polygons of every region file of --select and --within, by file name.
  std::map<std::string, std::vector<RegionPolygon>> regions;
};

std::string LoadSharedSets(const Job &job, SharedSets &shared, std::string &failedPath);
// The region files of the job into shared, each read once, their notes printed; on a file that cannot
// be used, its reason with failedPath. A bad region file is a usage error: found before any file is
// written.
std::string LoadRegionFiles(const Job &job, SharedSets &shared, std::string &failedPath);

// -o with every {name} replaced by the sample's name without folder and extension.
std::string OutputName(const Job &job, const std::string &sample);
// The file written under that name: with --matlab the name and ".m", as the "M file" type gives it.
std::string WrittenPath(const Job &job, const std::string &outputName);

// The --select steps applied in order to the fresh selection of the loaded sample, then each --within.
std::string SelectPixels(const Job &job, const SharedSets &shared, WorkbenchState &state);

// readers: the threads that read a block in steps (ReadSdtInSteps).
std::string RunSample(const Job &job, const SharedSets &shared, const std::string &sample,
                      const std::string &output, unsigned readers = 1);

} // namespace flim::batch
