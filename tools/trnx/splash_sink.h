// The sink that keeps a package's splash (item 1, a packed bitmap) in
// memory, for the verbs that show or write it: extract gives it a file
// header, preview draws it.
#ifndef TRNX_TOOLS_TRNX_SPLASH_SINK_H
#define TRNX_TOOLS_TRNX_SPLASH_SINK_H

#include "tools/library/package_reader.h"

#include <cstdint>
#include <string>
#include <vector>

namespace trnx {

class SplashSink : public lib::ItemSink {
  public:
    bool Write(const uint8_t *bytes, size_t count) override {
        // A splash is a bitmap the stub shows from memory; more than this
        // is not a splash.
        const size_t kLimit = 256u << 20;
        if (bytes_.size() + count > kLimit) return false;
        bytes_.insert(bytes_.end(), bytes, bytes + count);
        return true;
    }
    std::string Failure() const override { return "the splash decodes to more than 256 MB"; }
    std::vector<uint8_t> bytes_;
};

}  // namespace trnx

#endif
