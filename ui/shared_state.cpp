#include "ui/shared_state.h"

namespace brevox::detail {

void TextLogView::ReplaceLast(const std::string& line) {
  if (lines_.empty()) {
    lines_.push_back(line);
  } else {
    lines_.back() = line;
  }
}

bool SharedState::PasswordGiven() const { return Password() > std::string(" "); }

}  // namespace brevox::detail
