#pragma once
// A raw scan's host for the registry viewer's tests: the found groups and
// the scan's progress go to the viewer, the rest is recorded.
#include "CleanerTestSupport.h"
#include "RegistryViewer.h"

namespace qstest {

class TViewerScanHost : public TRecordingHost {
  public:
    TViewerScanHost(TFakeGuiLoop& loop, TRegistryViewer& viewer)
        : TRecordingHost(loop), viewer_(viewer) {}
    void AddRawGroup(std::unique_ptr<TRegCleanerDataList> group) override {
        viewer_.AddRawGroup(*group);
    }
    void ScanStarted(int threads) override { viewer_.ScanStarted(threads); }
    void ThreadFinished(int running) override { viewer_.ThreadFinished(running); }
    void ScanEnded(bool) override { viewer_.ScanEnded(); }

  private:
    TRegistryViewer& viewer_;
};

} // namespace qstest
