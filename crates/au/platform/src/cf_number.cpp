// CFNumber: one integer or floating-point value and the type it was made from.
//
// CFNumberCreate reads the value in the C type of theType (the SInt*, char, short, int, long,
// long long, CFIndex and NSInteger types are integers of their size; Float32 and float are
// 32-bit, Float64, double and CGFloat 64-bit floating point) and keeps integers as 64-bit
// integers and floating-point values as 64-bit floating point; an unknown type or a NULL value
// pointer gives NULL.
//
// CFNumberGetValue converts to the asked type and returns 1 when the stored value is exactly
// representable in it, else 0:
// - integer to integer: exact when it lies in the target's range; otherwise the nearest bound
//   of the range is written;
// - floating point to integer: exact when it is finite, has no fraction and lies in range;
//   otherwise the value truncated toward zero and held to the range is written (NaN as 0);
// - integer to floating point: exact when the conversion gives back the same integer; otherwise
//   the nearest floating-point value is written;
// - floating point to 32-bit floating point: exact when the value survives the round trip
//   (infinities and NaN do); a finite value beyond the 32-bit range writes the infinity of its
//   sign, a value between two 32-bit values the nearest one;
// - anything to 64-bit floating point from floating point: always exact.
// An unknown type or a NULL value pointer returns 0 and writes nothing.
//
// Numbers compare by value as dictionary keys: an integer equals a floating-point value of the
// same mathematical value, and NaN equals NaN (so that a NaN key can be found again).

#include "cf_object.hpp"
#include "export.hpp"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>

namespace loom::standin {
namespace {

enum class Shape { int8, int16, int32, int64, float32, float64 };

std::optional<Shape> shape_of(CFNumberType type) noexcept {
    switch (type) {
    case kCFNumberSInt8Type:
    case kCFNumberCharType: return Shape::int8;
    case kCFNumberSInt16Type:
    case kCFNumberShortType: return Shape::int16;
    case kCFNumberSInt32Type:
    case kCFNumberIntType: return Shape::int32;
    case kCFNumberSInt64Type:
    case kCFNumberLongType:
    case kCFNumberLongLongType:
    case kCFNumberCFIndexType:
    case kCFNumberNSIntegerType: return Shape::int64;
    case kCFNumberFloat32Type:
    case kCFNumberFloatType: return Shape::float32;
    case kCFNumberFloat64Type:
    case kCFNumberDoubleType:
    case kCFNumberCGFloatType: return Shape::float64;
    }
    return std::nullopt;
}

static_assert(sizeof(long) == 8 && sizeof(CFIndex) == 8, "LP64 targets only");

template <class T>
T load(const void* from) noexcept {
    T value;
    std::memcpy(&value, from, sizeof value);
    return value;
}

template <class T>
void store(void* to, T value) noexcept {
    std::memcpy(to, &value, sizeof value);
}

// 2^63 as a double: the first value above every SInt64.
constexpr double TWO_POW_63 = 9223372036854775808.0;

// `value` converted to the integer type T; exact or not.
template <class T>
bool integer_from_integer(SInt64 value, void* to) noexcept {
    constexpr SInt64 lo = std::numeric_limits<T>::min(), hi = std::numeric_limits<T>::max();
    store<T>(to, static_cast<T>(value < lo ? lo : value > hi ? hi : value));
    return value >= lo && value <= hi;
}

template <class T>
bool integer_from_real(double value, void* to) noexcept {
    constexpr double lo = static_cast<double>(std::numeric_limits<T>::min());
    // The largest T as a double may round up (SInt64); compare strictly against max + 1.
    constexpr double above = static_cast<double>(std::numeric_limits<T>::max() / 2 + 1) * 2.0;
    if (std::isnan(value)) {
        store<T>(to, T{0});
        return false;
    }
    const double whole = std::trunc(value);
    if (whole < lo) {
        store<T>(to, std::numeric_limits<T>::min());
        return false;
    }
    if (whole >= above) {
        store<T>(to, std::numeric_limits<T>::max());
        return false;
    }
    store<T>(to, static_cast<T>(whole));
    return whole == value;
}

// The integer that a double holds exactly, if any.
std::optional<SInt64> exact_integer(double value) noexcept {
    if (!(value >= -TWO_POW_63 && value < TWO_POW_63)) return std::nullopt;
    if (std::trunc(value) != value) return std::nullopt;
    return static_cast<SInt64>(value);
}

class Number final : public Object {
public:
    static constexpr Kind KIND = Kind::number;

    explicit Number(SInt64 value) noexcept : Object(KIND), is_real(false), integer(value) {}
    explicit Number(double value) noexcept : Object(KIND), is_real(true), real(value) {}

    bool same_content(const Object& other) const noexcept override {
        if (other.kind != KIND) return false;
        const auto& that = static_cast<const Number&>(other);
        if (!is_real && !that.is_real) return integer == that.integer;
        if (is_real && that.is_real) return real == that.real || (std::isnan(real) && std::isnan(that.real));
        const SInt64 whole = is_real ? that.integer : integer;
        const double fraction = is_real ? real : that.real;
        const std::optional<SInt64> exact = exact_integer(fraction);
        return exact && *exact == whole;
    }

    CFHashCode content_hash() const noexcept override {
        // Equal numbers hash alike: integral values hash as their integer.
        if (!is_real) return std::hash<SInt64>{}(integer);
        if (std::isnan(real)) return 0x7FF8;
        if (const std::optional<SInt64> exact = exact_integer(real)) return std::hash<SInt64>{}(*exact);
        return std::hash<double>{}(real);
    }

    bool get(Shape shape, void* to) const noexcept {
        switch (shape) {
        case Shape::int8: return get_integer<SInt8>(to);
        case Shape::int16: return get_integer<SInt16>(to);
        case Shape::int32: return get_integer<SInt32>(to);
        case Shape::int64: return get_integer<SInt64>(to);
        case Shape::float32: return get_float32(to);
        case Shape::float64: return get_float64(to);
        }
        return false;
    }

private:
    template <class T>
    bool get_integer(void* to) const noexcept {
        return is_real ? integer_from_real<T>(real, to) : integer_from_integer<T>(integer, to);
    }

    bool get_float32(void* to) const noexcept {
        if (!is_real) {
            const auto value = static_cast<float>(integer);
            store<float>(to, value);
            const std::optional<SInt64> back = exact_integer(static_cast<double>(value));
            return back && *back == integer;
        }
        if (std::isnan(real) || std::isinf(real)) {
            store<float>(to, static_cast<float>(real));
            return true;
        }
        if (std::fabs(real) > static_cast<double>(std::numeric_limits<float>::max())) {
            constexpr float infinity = std::numeric_limits<float>::infinity();
            store<float>(to, real > 0 ? infinity : -infinity);
            return false;
        }
        const auto value = static_cast<float>(real);
        store<float>(to, value);
        return static_cast<double>(value) == real;
    }

    bool get_float64(void* to) const noexcept {
        if (is_real) {
            store<double>(to, real);
            return true;
        }
        const auto value = static_cast<double>(integer);
        store<double>(to, value);
        const std::optional<SInt64> back = exact_integer(value);
        return back && *back == integer;
    }

    const bool is_real;
    const SInt64 integer = 0;
    const double real = 0.0;
};

Number* make_number(Shape shape, const void* from) noexcept {
    switch (shape) {
    case Shape::int8: return new Number(SInt64{load<SInt8>(from)});
    case Shape::int16: return new Number(SInt64{load<SInt16>(from)});
    case Shape::int32: return new Number(SInt64{load<SInt32>(from)});
    case Shape::int64: return new Number(SInt64{load<SInt64>(from)});
    case Shape::float32: return new Number(double{load<float>(from)});
    case Shape::float64: return new Number(load<double>(from));
    }
    return nullptr;
}

} // namespace
} // namespace loom::standin

using namespace loom::standin;

extern "C" {

CFTypeID CFNumberGetTypeID(void) { return static_cast<CFTypeID>(Kind::number); }

CFNumberRef CFNumberCreate(CFAllocatorRef, CFNumberType theType, const void* valuePtr) {
    const std::optional<Shape> shape = shape_of(theType);
    if (!shape || valuePtr == nullptr) return nullptr;
    return ref_of<CFNumberRef>(make_number(*shape, valuePtr));
}

Boolean CFNumberGetValue(CFNumberRef number, CFNumberType theType, void* valuePtr) {
    const Number& value = as<Number>(number, "CFNumberGetValue");
    const std::optional<Shape> shape = shape_of(theType);
    if (!shape || valuePtr == nullptr) return 0;
    return value.get(*shape, valuePtr) ? 1 : 0;
}

} // extern "C"
