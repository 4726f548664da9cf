// The global configuration of the kernel: the settings records with their defaults, the best-solution weights,
// the per-algorithm options, the display units and number patterns, and the printer settings of the settings store.
#pragma once

#include "Base/uKvEnumInfo.h"

KV_DECLARE_ENUM(TElementDimensions, edGross, edNet, edCut);
KV_DECLARE_ENUM(TPieceIdentification, piDescriptionOnly, piIdentifierAndDescription, piBarcodeAndDescription);
KV_DECLARE_ENUM(TStockIdentification, siDescriptionOnly, siIdentifierAndDescription);
KV_DECLARE_ENUM(TBestSolutionCriterion, bscOptimal, bscSmallestSheetArea, bscSmallestWasteArea, bscCustom,
                bscProductionTime, bscCost);
KV_DECLARE_ENUM(TStockPriorityBasis, spbGrossMoney, spbCost, spbCostAndIncome);

// The seven priority levels of worker threads, lowest first.
KV_DECLARE_ENUM(TThreadPriority, tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical);

#include <array>
#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Base/uICommon.h"
#include "Base/uKvDefaultUnits.h"
#include "Json/uKvJsonText.h"
#include "uZrMulticastEvent.h"
#include "uZrRegistry.h"

class TTryConfigs;

// The unit of displayed lengths and areas.
KV_DECLARE_ENUM(TUnits, uMillimeters, uCentimeters, uInches);
KV_DECLARE_ENUM(TDateFilter, dfLastWeek, dfLastMonth, dfLastQuarter, dfLastYear, dfEverything);
KV_DECLARE_ENUM(TUIMode, uimNormal, uimScreenshot, uimScreencast);
KV_DECLARE_ENUM(TSinglePieceSheetOrder, spsoNo, spsoPieceIdentifier, spsoPieceDescription, spsoSheetIdentifier,
                spsoSheetDescription);
KV_DECLARE_ENUM(TSchemaPieceIdentification, spiNo, spiIdentifier, spiDescription, spiNoAndIdentifier,
                spiNoAndDescription, spiIdentifierAndDescription, spiNoIdentifierAndDescription);
KV_DECLARE_ENUM(TPrintLabelsOrder, ploByCuttingOrder, ploByFormatIds);
// The texts of a label, each printed in its own font.
KV_DECLARE_ENUM(TLabelText, ltFormatNumber, ltDimensions, ltDescription, ltSheetInfo, ltSheetDescription,
                ltAdditionalInfo, ltSheetMaterial, ltBands, ltFooter, ltFormatIdentifier, ltResultInfo,
                ltWasteIdentifier, ltProject, ltColor, ltStackSize);
// Which printer settings: those of the project print-out or those of the labels.
KV_DECLARE_ENUM(TPrintContext, PC_PROJECT, PC_LABELS);
KV_DECLARE_ENUM(TFontStyle, fsBold, fsItalic, fsUnderline, fsStrikeOut);
// A set of font styles: bit n stands for the style of ordinal n.
using TFontStyles = std::uint8_t;

// Colours of the print settings are 0xRRGGBB; this one stands for the display's window-text colour, which the
// printing side resolves (it is what a font starts with).
inline constexpr std::int32_t KvColorWindowText = static_cast<std::int32_t>(0x80000008u);
inline constexpr std::int32_t KvColorBlack = 0x000000;
inline constexpr std::int32_t KvColorGrey = 0x999999;

// A font of the print settings.
struct TKvFont {
  std::string Name = "Tahoma";
  std::int32_t Charset = 1;  // the default character set
  std::int32_t Size = 8;     // points
  std::int32_t Color = KvColorWindowText;
  TFontStyles Style = 0;

  friend bool operator==(const TKvFont&, const TKvFont&) = default;
};

// ---- Settings records ------------------------------------------------------------------------------------------
// Each record's member initialisers are its defaults; SetDefaults stores them.

struct TConfig {
  std::int32_t ConfigDone = 0;
  std::string Branch;
  std::string DesignSoftware;
  std::int32_t QualityLevel = 2;
  bool UsingStockUpdates = true;
  bool ReusingWaste = true;
  bool VariousSizes = true;
  bool Using1D = true;
  bool Using2D = true;
  TPieceIdentification PieceIdentification = piIdentifierAndDescription;
  TStockIdentification StockIdentification = siIdentifierAndDescription;
  bool AutoGenerateStockId = true;
  std::string AutoStock2dIdTemplate = "R-%I";
  std::string AutoStock1dIdTemplate = "R-%I";
  TUnits Units = uMillimeters;
  std::int32_t Precision = 1;  // decimals of displayed lengths
  bool SeparateThousands = false;
  TElementDimensions ElementDimsOnLists = edGross;
  TSlantMeasurement LeftSlantMeasurement = smFromMiddleToRight;
  TSlantMeasurement RightSlantMeasurement = smFromMiddleToLeft;
  double CriticalPriorityWhenDaysLeft = 1.0;
  double HighPriorityWhenDaysLeft = 3.0;
};

struct TInternet {
  bool ProxyEnabled = false;
  std::string ProxyHost;
  std::int32_t ProxyPort = 8080;
  bool CheckForNewVersionAtStart = true;
  bool CheckForNewVersionOncePerOn = true;
  std::int32_t CheckForNewVersionOncePerHours = 24;
};

struct TUiSettings {
  double Scale = 1.1;
  std::int32_t LanguageId = 1033;
  bool AutoSelectBestTry = true;
  bool AutoDeleteWorseTries = false;
  std::int32_t ResultsBottomSliderSize = 0;
  std::int32_t PlotSliderSize = 0;
  TDateFilter ProjectsDateFilter = dfLastQuarter;
  bool ProjectsShowCanceled = false;
  bool ProjectsShowDeleted = false;
  TDateFilter ResultsDateFilter = dfLastQuarter;
  bool HideRollbackedResults = true;
  std::int32_t SavePlotSimulationSpeed = 70;
  bool HideProjectStats = false;
  bool HideStockStats = false;
  bool UsePreviewColors = false;
  TUIMode UIMode = uimNormal;
};

// A folder setting of a dialog: the last folder used, or a fixed one.
struct TDirSetting {
  bool UseLastDir = true;
  std::string DefaultDir;
  std::string LastDir;
};

struct TAcceptActions {
  bool SaveResult = true;
  bool MarkUsedElements = true;
  bool UpdateStocks = true;
  bool AddReusableWasteToStocks = true;
  bool DeleteUsedElements = true;
  bool DeleteUnusedElements = true;
  bool SaveUnusedElements = true;
  bool DeleteUsedStocks = true;
  bool DeleteUnusedStocks = true;
  bool SaveUnusedStocks = true;
  bool SaveReusableWaste = true;
  TDirSetting SaveUnusedPiecesDir;
  TDirSetting SaveLeftStocksDir;
  std::string PrefferedSaveUnusedPiecesHandler;
  std::string PrefferedSaveLeftStocksHandler;
};

struct TStartOptions {
  bool AllowUseMoreStocksThanAvailable = false;
};

struct TPrintProject {
  std::string PrinterDevice;
  std::string PrinterDriver;
  std::string PrinterPort;
  bool AutoMargins = true;
  double Margin = 2.0;
  double LeftMargin = 0.0;
  double TopMargin = 0.0;
  double RightMargin = 0.0;
  double BottomMargin = 0.0;
  std::string FontName = "Tahoma";
  std::int32_t FontCharset = 1;
  std::int32_t FontSize = 10;
  std::int32_t PaperSize = 9;
  bool Portrait = true;
  std::int32_t Zoom = 2;
  bool Tables = true;
  bool GroupTheSameSheets = true;
  bool SingleElementSheetsInTable = false;
  bool DrawStatistics = false;
  bool HideFormatNumbers = false;
  bool ShowPageNumbers = false;
  bool MarkWaste = true;
  bool PrintCutOrder = true;
  bool DimensionMainCuts = true;
  bool AutoRotate = true;
  bool AllTablesOnNewPages = false;
  TSinglePieceSheetOrder SinglePieceSheetOrder = spsoNo;
  TSchemaPieceIdentification SchemaPieceIdentification = spiNoAndDescription;
  bool JustScheme = false;
  bool HideProgramName = false;
  bool MoveToNextPageIfTooNarrow = true;
};

struct TImportExport {
  TDirSetting ImportDir;
  TDirSetting ExportDir;
  TDirSetting ExportResultDir;
  std::string PrefferedImportHandler;
  std::string PrefferedExportHandler;
  std::string PrefferedExportResultHandler;
};

struct TResults {
  double FilterMaxWaste = 10.0;
  bool FilterIncludeRecyclableWaste = false;
  TBestSolutionCriterion BestSolutionCriterion = bscOptimal;
  std::string PrefferedPlotter;
};

struct TStats {
  bool AllowSessionStats = false;
  // The URL the session statistics are posted to; empty: none are kept or sent.
  std::string Endpoint;
};

struct TBackup {
  std::string LastManualBackupPath;
};

// The weights by which solutions are compared.
struct TBestSolutionCriteria {
  double WasteWeight = 0.0;
  double RecycledWeight = 0.0;
  double UsedFieldWeight = 0.0;
  double NotUsedWeight = 0.0;
  double FieldWeight = 0.0;
  double LayoutQualityWeight = 0.0;
  double LayoutScoreWeight = 0.0;
  double WasteQualityWeight = 0.0;

  friend bool operator==(const TBestSolutionCriteria&, const TBestSolutionCriteria&) = default;
};

// The tuning values of the algorithms (their meaning belongs to the algorithms that read them) and the free
// per-algorithm options.
struct TInternals {
  struct TGrouping {
    double BigBoundary = 0.4;
    double MidBoundary = 0.15;
    double BigLimit = 0.6;
    double MidLimit = 0.3;
  };
  struct TOrderGroups {
    std::int32_t MaxConflictRetries = 5;
    std::int32_t MaxSheetRetries = 10;
    double SheetQuantityMultiplier = 2.0;
  };
  struct TEqualAndMoreEqual {
    double BigThreshold = 0.35;
  };
  struct TAdaptive {
    double Threshold = 0.8;
  };
  struct TPriority {
    double AllUsedWeightMax = 15.0;
    double CriticalWeightMax = 12.0;
    double HighWeightMax = 3.5;
    double NormalWeightMax = 2.0;
    double StockPriorityWeight = 0.1;
    TStockPriorityBasis StockPriorityBasis = spbGrossMoney;
    double StockPriorityNoteWeight = 0.1;
    std::int32_t OptionalBelow = 0;
  };
  struct TSheetOrderSearch {
    std::int32_t MetaIterations = 8;
    bool EnableStockDfs = true;
    std::int32_t OrderEvalBudget = 24;
    std::int32_t BranchLimit = 4;
    double LargeStockArea = 100.0;
    double HugeStockArea = 400.0;
    std::int32_t LargeStockMinimumUse = 75;
  };

  TThreadPriority WorkerPriority = tpLower;  // of the worker threads
  // Seconds the shutdown of the task workers waits for running algorithms to end before it leaves them running.
  double WorkerShutdownTimeout = 10.0;
  TGrouping Grouping;
  TOrderGroups OrderGroups;
  // The weights of the criterion bscCustom.
  TBestSolutionCriteria BestSolutionCriteria = {1.25, 0.25, 2.0, 0.0, 0.5, 0.005, 0.007, 0.03};
  TEqualAndMoreEqual EqualAndMoreEqual;
  TAdaptive Adaptive;
  TPriority Priority;
  TSheetOrderSearch SheetOrderSearch;
  // The options of the algorithms, one object per algorithm name (the configuration's internals.algorithms),
  // kept whole; none by default.
  std::optional<TKvJson> CustomAlgorithmOptions;
  // The units in which plain numbers of the algorithm options are taken.
  TDefaultUnits CustomAlgorithmOptionUnits = KvDefaultUnits;
  // The limits of one input: bytes of the input file (or of a job's input text), levels of nested arrays and
  // objects, and the sum of the quantities of its pieces.
  std::uint64_t MaxInputSize = 256ull * 1024 * 1024;
  std::int32_t MaxInputDepth = 512;
  std::uint64_t MaxTotalPieceQuantity = 10'000'000;
  // The pieces the running tasks may hand their searches together; a task that would pass it waits for the running
  // ones (one task always runs).
  std::uint64_t MaxRunningTaskPieces = 1'500'000;
};
using PInternals = TInternals*;

// The label print settings, with one font per label text.
class TPrintLabels {
 public:
  TPrintLabels();

  // Stores every default, the fonts of the texts included.
  void SetDefaults();

  const TKvFont& GetTextStyles(TLabelText aText) const;
  // Copies the attributes of aFont into the font of aText.
  void SetTextStyles(TLabelText aText, const TKvFont& aFont);

  std::string PrinterDevice;
  std::string PrinterDriver;
  std::string PrinterPort;
  double LeftMargin = 1.0;
  double TopMargin = 5.0;
  double RightMargin = 1.0;
  double BottomMargin = 5.0;
  std::string FontName = "Tahoma";
  std::int32_t FontCharset = 1;
  std::int32_t FontSize = 14;
  std::int32_t FontColor = KvColorBlack;
  TFontStyles FontStyle = 0;
  std::int32_t PaperSize = 9;
  bool Portrait = true;
  std::int32_t Zoom = 2;
  bool LogoOn = false;
  std::string Logo;
  double HorizontalSpacing = 0.0;
  double VerticalSpacing = 0.0;
  std::int32_t Columns = 3;
  std::int32_t Rows = 8;
  double Width = 69.2;
  double Height = 36.0;
  double Margins = 3.0;
  double LineSpacing = 1.0;
  TPrintLabelsOrder Order = ploByCuttingOrder;
  bool Frames = true;
  bool HighContrast = false;
  bool Formats = true;
  bool FormatPrintStackLabels = true;
  bool FormatPrintStackItemLabels = false;
  bool FormatPreview = true;
  bool FormatRotatePreview = false;
  bool FormatTitles = true;
  bool FormatNumbers = true;
  bool FormatProject = true;
  bool FormatIdentifiers = true;
  bool FormatSize = true;
  bool FormatColor = false;
  bool FormatInfo = true;
  bool FormatSheetMaterial = true;
  bool FormatSheetNumber = false;
  bool FormatResultInfo = false;
  bool FormatAdditionalInfoOn = false;
  std::string FormatAdditionalInfo;
  bool FormatUseZpl = false;
  std::string FormatZplFile;
  std::string FormatCodeTemplate;
  bool Waste = false;
  bool WastePrintStackLabels = true;
  bool WastePrintStackItemLabels = false;
  bool WastePreview = true;
  bool WasteTitles = true;
  bool WasteIdentifiers = true;
  bool WasteSheetMaterial = true;
  bool WasteSheetNumber = true;
  bool WasteSheetInfo = true;
  bool WasteResultInfo = false;
  bool WasteAdditionalInfoOn = false;
  std::string WasteAdditionalInfo;
  bool WasteUseZpl = false;
  std::string WasteZplFile;
  std::string WasteCodeTemplate;
  bool ShowFooter = false;
  std::string FooterText;

 private:
  static std::array<TKvFont, EnumCount<TLabelText>()> DefaultTextStyles();

  std::array<TKvFont, EnumCount<TLabelText>()> theTextStyles;
};

// How numbers are shown to the user: the separators of the user's locale.
struct TKvFormatSettings {
  std::string DecimalSeparator = ".";
  std::string ThousandSeparator = ",";

  // The separators of the user's locale (the LC_ALL / LC_NUMERIC / LANG environment); a separator the locale
  // leaves empty keeps the value above.
  static TKvFormatSettings UserDefault();
};

// Formats aValue by a number pattern: "0" a digit always shown, "#" a digit shown when significant, "," (before
// the point) thousands grouping, "." the decimal point; text in double or single quotes and any other character
// is literal, shown before the number when it precedes the first digit placeholder and after it otherwise. The
// value is taken at 17 significant digits and rounded half away from zero at the last decimal place; a value
// that rounds to zero has no sign.
std::string KvFormatFloat(std::string_view aPattern, double aValue, const TKvFormatSettings& aSettings);

// ---- The configuration -------------------------------------------------------------------------------------

// The settings that apply to every optimisation and to the program as a whole. Abstract: a descendant reads and
// writes the configuration file and supplies the default tries; it calls SetDefaults before it reads the file.
//
// Threads: the object is filled by one thread; once it is loaded, any number of threads may read it at once
// (the record getters for reading, GetBestSolutionCriteria, the algorithm-option lookups, the conversions and
// formats are const and change nothing), provided nothing writes to it meanwhile. OnChange has no lock.
class TKvGlobalConfig {
 public:
  // Creates the change event, the empty try list and the label settings. It does not call SetDefaults: the
  // records start at their types' member defaults, and the descendant calls SetDefaults before it reads.
  TKvGlobalConfig();
  virtual ~TKvGlobalConfig();
  TKvGlobalConfig(const TKvGlobalConfig&) = delete;
  TKvGlobalConfig& operator=(const TKvGlobalConfig&) = delete;

  virtual void ReadGlobalConfig() = 0;
  virtual void WriteGlobalConfig() = 0;
  virtual void AddDefaultTryConfigs(TTryConfigs& aTryConfigs) = 0;

  // Stores the defaults of every record, the label settings and (last) the internals. The try list is kept.
  void SetDefaults();
  // Stores the defaults of the internals; the algorithm options are dropped.
  void SetInternalsDefaults();

  // The records inside the object: callers read and write the live values.
  TConfig* GetConfig() { return &theConfig; }
  const TConfig* GetConfig() const { return &theConfig; }
  TInternet* GetInternet() { return &theInternet; }
  const TInternet* GetInternet() const { return &theInternet; }
  TTryConfigs* GetTryConfigs() { return theTryConfigs.get(); }
  const TTryConfigs* GetTryConfigs() const { return theTryConfigs.get(); }
  TUiSettings* GetUiSettings() { return &theUiSettings; }
  const TUiSettings* GetUiSettings() const { return &theUiSettings; }
  TAcceptActions* GetAcceptActions() { return &theAcceptActions; }
  const TAcceptActions* GetAcceptActions() const { return &theAcceptActions; }
  TStartOptions* GetStartOptions() { return &theStartOptions; }
  const TStartOptions* GetStartOptions() const { return &theStartOptions; }
  TPrintProject* GetPrintProject() { return &thePrintProject; }
  const TPrintProject* GetPrintProject() const { return &thePrintProject; }
  TPrintLabels* GetPrintLabels() { return thePrintLabels.get(); }
  const TPrintLabels* GetPrintLabels() const { return thePrintLabels.get(); }
  TImportExport* GetImportExport() { return &theImportExport; }
  const TImportExport* GetImportExport() const { return &theImportExport; }
  TResults* GetResults() { return &theResults; }
  const TResults* GetResults() const { return &theResults; }
  TStats* GetStats() { return &theStats; }
  const TStats* GetStats() const { return &theStats; }
  TBackup* GetBackup() { return &theBackup; }
  const TBackup* GetBackup() const { return &theBackup; }
  PInternals GetInternals() { return &theInternals; }
  const TInternals* GetInternals() const { return &theInternals; }
  // The input limits of the internals.
  std::uint64_t GetMaxInputSize() const { return theInternals.MaxInputSize; }
  std::int32_t GetMaxInputDepth() const { return theInternals.MaxInputDepth; }
  std::uint64_t GetMaxTotalPieceQuantity() const { return theInternals.MaxTotalPieceQuantity; }

  // Announces a change; handlers receive this configuration (a TKvGlobalConfig*) as the sender.
  TZrNotifyEvent& OnChange() { return *theOnChange; }
  void Changed();

  // The weights of Results.BestSolutionCriterion; bscCost (or any other value without weights) raises
  // Exception "Unknown best solution criterion!".
  void GetBestSolutionCriteria(TBestSolutionCriteria& aCriteria) const;

  // The option aOptionName of the algorithm aAlgorithmName in Internals.CustomAlgorithmOptions: the member
  // "<algorithm>.<option>" (both names trimmed of blanks; an option name may itself be a dotted path), read by
  // the JSON settings reader, so a malformed value raises its exception naming that path. aDefaultValue when
  // there are no options or the option is absent. Lengths, times and percentages written as plain numbers are
  // taken in Internals.CustomAlgorithmOptionUnits. A lookup walks the kept object and allocates nothing for
  // names of usual length; it is safe from many threads at once while nothing changes the internals.
  double GetAlgorithmOption(std::string_view aAlgorithmName, std::string_view aOptionName, double aDefaultValue) const;
  std::int32_t GetAlgorithmOption(std::string_view aAlgorithmName, std::string_view aOptionName,
                                  std::int32_t aDefaultValue) const;
  std::string GetAlgorithmOption(std::string_view aAlgorithmName, std::string_view aOptionName,
                                 std::string_view aDefaultValue) const;
  std::string GetAlgorithmOption(std::string_view aAlgorithmName, std::string_view aOptionName,
                                 const char* aDefaultValue) const {
    return GetAlgorithmOption(aAlgorithmName, aOptionName, std::string_view(aDefaultValue));
  }
  bool GetAlgorithmOption(std::string_view aAlgorithmName, std::string_view aOptionName, bool aDefaultValue) const;
  // In hundredths of a millimetre.
  std::int32_t GetAlgorithmLength(std::string_view aAlgorithmName, std::string_view aOptionName,
                                  std::int32_t aDefaultValue) const;
  // In seconds.
  double GetAlgorithmTime(std::string_view aAlgorithmName, std::string_view aOptionName, double aDefaultValue) const;
  // In whole percent.
  std::int32_t GetAlgorithmPercent(std::string_view aAlgorithmName, std::string_view aOptionName,
                                   std::int32_t aDefaultValue) const;

  // Display conversions by Config.Units (mm, cm or in; areas in their squares). Another unit raises Exception
  // "Unknown Unit!". The conversions from the unit round half to even; a result outside the integer range
  // raises ERangeError ("length: ..." or "field: value is outside the supported integer range."), a value that
  // is not finite EConvertError.
  template <std::integral T>
  double CalcLengthToUnit(T aValue) const {
    return LengthToUnit(static_cast<long double>(aValue));
  }
  double CalcLengthToUnit(double aValue) const { return LengthToUnit(aValue); }
  std::int32_t CalcLengthFromUnit(double aValue) const;
  template <std::integral T>
  double CalcFieldToUnit(T aValue) const {
    return FieldToUnit(static_cast<long double>(aValue));
  }
  double CalcFieldToUnit(double aValue) const { return FieldToUnit(aValue); }
  std::int64_t CalcFieldFromUnit(double aValue) const;

  // A length or an area converted to the display unit and formatted by LengthFormat, or with aShort by
  // ShortLengthFormat, with FormatSettings.
  template <std::integral T>
  std::string FormatLength(T aValue, bool aShort = false) const {
    return FormatUnitValue(CalcLengthToUnit(aValue), aShort);
  }
  std::string FormatLength(double aValue, bool aShort = false) const {
    return FormatUnitValue(CalcLengthToUnit(aValue), aShort);
  }
  template <std::integral T>
  std::string FormatField(T aValue, bool aShort = false) const {
    return FormatUnitValue(CalcFieldToUnit(aValue), aShort);
  }
  std::string FormatField(double aValue, bool aShort = false) const {
    return FormatUnitValue(CalcFieldToUnit(aValue), aShort);
  }
  // A length with its unit in the scale that suits it: "500 mm" or "2.5 m" (metric), "3 in" or "1.5 ft"
  // (inches); areas in m² or ft². Up to three decimals, or with aShort exactly three. Another unit raises
  // Exception "Unknown measurement unit!".
  template <std::integral T>
  std::string HumanReadableLength(T aValue, bool aShort = false) const {
    return HumanLength(static_cast<long double>(aValue), aShort);
  }
  std::string HumanReadableLength(double aValue, bool aShort = false) const { return HumanLength(aValue, aShort); }
  template <std::integral T>
  std::string HumanReadableField(T aValue, bool aShort = false) const {
    return HumanField(static_cast<long double>(aValue), aShort);
  }
  std::string HumanReadableField(double aValue, bool aShort = false) const { return HumanField(aValue, aShort); }
  // An angle with "°": one optional decimal (aShort) or exactly one.
  std::string FormatDegrees(double aAngle, bool aShort = false) const;
  std::string FormatRadians(double aAngle, bool aShort = false) const;

  // The number patterns of displayed lengths by Config.Precision and Config.SeparateThousands; areas use the
  // same patterns and precision.
  double MinLengthValue() const;  // 1 / 10 ^ Precision
  std::int32_t LengthPrecision() const { return theConfig.Precision; }
  std::string LengthFormat() const { return MakeLengthFormat(false); }
  std::string ShortLengthFormat() const { return MakeLengthFormat(true); }
  std::int32_t FieldPrecision() const { return LengthPrecision(); }
  std::string FieldFormat() const { return LengthFormat(); }
  std::string ShortFieldFormat() const { return ShortLengthFormat(); }

  // The separators of the formats; the user's locale unless replaced.
  const TKvFormatSettings& FormatSettings() const { return theFormatSettings; }
  void SetFormatSettings(const TKvFormatSettings& aSettings) { theFormatSettings = aSettings; }

  // The printer settings of a context and a printer (device, driver, port) in the settings store, under
  // "\SOFTWARE\Brisold\Orlent\<base version>\Print Project" or "...\Print Labels", then the key
  // "<device>,<driver>,<port>": the value "Size" (integer) holds the length of the binary value "Settings".
  // GetPrinterSettings reads without creating anything: false when a key or the size is missing, the size is
  // not above 0 or the stored block is shorter than the size; otherwise aSettings gets the Size bytes.
  // SetPrinterSettings creates missing keys and writes both values. Another context raises Exception
  // "Unknown print context!"; the store's failures raise ERegistryException.
  bool GetPrinterSettings(TPrintContext aContext, const std::string& aDevice, const std::string& aDriver,
                          const std::string& aPort, std::vector<std::uint8_t>& aSettings) const;
  void SetPrinterSettings(TPrintContext aContext, const std::string& aDevice, const std::string& aDriver,
                          const std::string& aPort, const std::vector<std::uint8_t>& aSettings);
  // The store of the printer settings and the base version of their key: the application's unless replaced
  // (tests give a memory store).
  void SetSettingsStore(std::shared_ptr<IZrKeyStore> aStore, std::string aBaseVersion);

 private:
  double LengthToUnit(long double aValue) const;
  double FieldToUnit(long double aValue) const;
  std::string FormatUnitValue(double aUnitValue, bool aShort) const;
  std::string HumanLength(long double aValue, bool aShort) const;
  std::string HumanField(long double aValue, bool aShort) const;
  std::string MakeLengthFormat(bool aShort) const;
  std::string PrinterKey(TPrintContext aContext, const std::string& aDevice, const std::string& aDriver,
                         const std::string& aPort) const;
  std::shared_ptr<IZrKeyStore> SettingsStore() const;

  TConfig theConfig;
  TInternet theInternet;
  std::unique_ptr<TTryConfigs> theTryConfigs;
  TUiSettings theUiSettings;
  TAcceptActions theAcceptActions;
  TStartOptions theStartOptions;
  TPrintProject thePrintProject;
  std::unique_ptr<TPrintLabels> thePrintLabels;
  TImportExport theImportExport;
  TResults theResults;
  TStats theStats;
  TBackup theBackup;
  TInternals theInternals;
  std::unique_ptr<TZrNotifyEvent> theOnChange;
  TKvFormatSettings theFormatSettings;
  std::shared_ptr<IZrKeyStore> theSettingsStore;  // null: the application's
  std::optional<std::string> theSettingsBaseVersion;
};

// The process's configuration. The program entry creates it, calls SetKvGlobalConfig once it is loaded and
// keeps it (and the pointer set) for the whole run; it clears the pointer before destroying it. The pointer is
// atomic, so a thread that reads it sees the configuration as it was when it was set. Not owned here; null
// until set.
TKvGlobalConfig* KvGlobalConfig();
void SetKvGlobalConfig(TKvGlobalConfig* aConfig);
