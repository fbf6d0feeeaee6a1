// A shared state whose log also records every operation in order, for tests
// that check replace-last sequences such as progress lines.
#pragma once

#include <string>
#include <vector>

#include "ui/shared_state.h"

namespace brevox::detail::test {

class RecordingLogView : public TextLogView {
 public:
  void Append(const std::string& line) override {
    events.push_back("append: " + line);
    TextLogView::Append(line);
  }
  void ReplaceLast(const std::string& line) override {
    events.push_back("replace: " + line);
    TextLogView::ReplaceLast(line);
  }
  void Clear() override {
    events.push_back("clear");
    TextLogView::Clear();
  }

  std::vector<std::string> events;
};

class RecordingState : public PlainSharedState {
 public:
  LogView& Log() override { return log; }
  RecordingLogView log;
};

}  // namespace brevox::detail::test
