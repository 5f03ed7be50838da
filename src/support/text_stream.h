#pragma once
// Placeholder until the module lands.
namespace kes {
class TTextStream {
public:
    virtual ~TTextStream() = default;
};
}  // namespace kes
