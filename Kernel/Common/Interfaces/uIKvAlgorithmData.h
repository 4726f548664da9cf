// The free per-algorithm settings of a device, material, stock sheet or piece: a JSON object (keyed by
// algorithm name) with the units its numbers are written in, read by algorithms from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "Base/uINotifyEvent.h"
#include "Base/uKvDefaultUnits.h"
#include "Base/uKvObject.h"
#include "Json/uKvJsonText.h"

// One immutable parse of an algorithm-data text with its units; shared by readers on any thread.
class IKvAlgorithmDataSnapshot : public virtual IKvObject {
 public:
  // The parsed object, or nullptr when the text is empty or not an object.
  virtual const TKvJson* GetJson() const = 0;
  virtual TDefaultUnits GetUnits() const = 0;
};

// Every operation may be called from any thread. Readings return aDefault for an empty text, a missing member
// or object on the way, or a value of a JSON type the kind does not accept; they raise only when the JSON
// reader refuses a value of an accepted type (its message names the last path part, or "$value" for the
// pointer forms). Paths are dotted member names ("ostra.m"); pointers follow JSON Pointer ("/ostra/sizes/1").
class IKvAlgorithmData : public virtual IKvObject {
 public:
  // The compact JSON text of an object, or empty.
  virtual std::string GetData() const = 0;
  // Sets the text, keeping the units. A text that is not a JSON object raises EArgumentException.
  virtual void SetData(const std::string& aData) = 0;
  virtual TDefaultUnits GetUnits() const = 0;
  // Sets the units; with an empty text the default units stay.
  virtual void SetUnits(const TDefaultUnits& aUnits) = 0;
  // Both, read under one lock.
  virtual void GetDataAndUnits(std::string& aData, TDefaultUnits& aUnits) const = 0;
  // Both at once; an empty text stores the default units.
  virtual void SetDataAndUnits(const std::string& aData, const TDefaultUnits& aUnits) = 0;

  // Hundredths of a millimetre.
  virtual std::int32_t GetLength(std::string_view aPath, std::int32_t aDefault) const = 0;
  // Seconds.
  virtual double GetTime(std::string_view aPath, double aDefault) const = 0;
  virtual std::int32_t GetPercent(std::string_view aPath, std::int32_t aDefault) const = 0;
  // Radians.
  virtual double GetAngle(std::string_view aPath, double aDefault) const = 0;
  virtual double GetPrice(std::string_view aPath, double aDefault) const = 0;
  // Kilograms.
  virtual double GetWeight(std::string_view aPath, double aDefault) const = 0;
  virtual double GetDouble(std::string_view aPath, double aDefault) const = 0;
  // A string's value or a number's JSON text.
  virtual std::string GetString(std::string_view aPath, const std::string& aDefault) const = 0;
  virtual bool GetBoolean(std::string_view aPath, bool aDefault) const = 0;

  // Same text and, for a non-empty text, same units; false for nullptr.
  virtual bool IsSame(const std::shared_ptr<IKvAlgorithmData>& aOther) const = 0;
  // The envelope {"algorithmData":...,"defaultUnits":{...}} as JSON text, or empty for an empty text.
  virtual std::string SavePersisted() const = 0;
  // Reads an envelope; an empty or blank text clears the data. Raises EArgumentException (or the JSON
  // reader's error) and keeps the stored values when the envelope is malformed.
  virtual void LoadPersisted(const std::string& aText) = 0;
  // Fired after every change of text or units, with this object as sender, outside the lock.
  virtual INotifyEvent& GetOnChange() = 0;

  virtual std::int32_t GetInteger(std::string_view aPath, std::int32_t aDefault) const = 0;
  // The element count of the array at the pointer, else 0.
  virtual std::int32_t GetArrayCount(std::string_view aPointer) const = 0;
  virtual std::int32_t GetLengthAt(std::string_view aPointer, std::int32_t aDefault) const = 0;
  virtual double GetTimeAt(std::string_view aPointer, double aDefault) const = 0;
  virtual std::int32_t GetPercentAt(std::string_view aPointer, std::int32_t aDefault) const = 0;
  virtual double GetAngleAt(std::string_view aPointer, double aDefault) const = 0;
  virtual double GetPriceAt(std::string_view aPointer, double aDefault) const = 0;
  virtual double GetWeightAt(std::string_view aPointer, double aDefault) const = 0;
  virtual std::int32_t GetIntegerAt(std::string_view aPointer, std::int32_t aDefault) const = 0;
  virtual double GetDoubleAt(std::string_view aPointer, double aDefault) const = 0;
  virtual std::string GetStringAt(std::string_view aPointer, const std::string& aDefault) const = 0;
  virtual bool GetBooleanAt(std::string_view aPointer, bool aDefault) const = 0;
};
