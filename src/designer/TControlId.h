/*
 * Keeps the designer window's controls in one X-macro list and expands it into the enumerators of
 * TControlId here, and into the array of spelled names in ControlName. Both expansions walk the
 * same list in the same order, so an id's numeric value is both its position in the list and the
 * index of its name, and ControlName's static_assert checks the two lengths match. Adding a
 * control takes one X(name) line: the enumerator, Count and the name all follow from it. Inserting
 * or moving a line renumbers every later id, so a number saved from an earlier order would name a
 * different control.
 */
#pragma once

#include <cstdint>

// The window's controls the model speaks to, by the names the window gives
// them. The model can name no other: a misspelt control does not compile,
// and the window's tests check that each of these exists in the window.
// The six alignment actions stay together in the order of TAlignCommand.
#define TALLISYN_DESIGNER_CONTROLS(X)                                                              \
  X(BAutoGenTemplates)                                                                             \
  X(BCopyAToB)                                                                                     \
  X(BCopyToMultiPrint)                                                                             \
  X(BImageReset)                                                                                   \
  X(BLoadImage)                                                                                    \
  X(BPrint)                                                                                        \
  X(BRefresh)                                                                                      \
  X(BSaveDesign)                                                                                   \
  X(BShowPrintingTips)                                                                             \
  X(CBActiveImage)                                                                                 \
  X(CPBbgColour)                                                                                   \
  X(CBBorder)                                                                                      \
  X(CBFlipTemplate)                                                                                \
  X(CBKeepAspect)                                                                                  \
  X(CBLandscape)                                                                                   \
  X(CBPortrait)                                                                                    \
  X(CBPrecut)                                                                                      \
  X(CBTemplateType)                                                                                \
  X(CBTextBG)                                                                                      \
  X(CBUncut)                                                                                       \
  X(CBViewmask)                                                                                    \
  X(EFont)                                                                                         \
  X(EFontColour)                                                                                   \
  X(ELayoutPattern)                                                                                \
  X(ETemplateName)                                                                                 \
  X(GBBGColour)                                                                                    \
  X(GBImage)                                                                                       \
  X(GBTemplate)                                                                                    \
  X(GBText)                                                                                        \
  X(LCurrentTemplate)                                                                              \
  X(LDesignAdvancedHeader)                                                                         \
  X(LDesignHeader)                                                                                 \
  X(LPrintHeader)                                                                                  \
  X(Memo)                                                                                          \
  X(PPrintLayout)                                                                                  \
  X(SEActiveAlpha)                                                                                 \
  X(SEImageHorizontal)                                                                             \
  X(SEImageRotate)                                                                                 \
  X(SEImageVertical)                                                                               \
  X(SEImageZoom)                                                                                   \
  X(SEInnerMarginX)                                                                                \
  X(SEInnerMarginY)                                                                                \
  X(SEMidMargin)                                                                                   \
  X(SEOuterMarginX)                                                                                \
  X(SEOuterMarginY)                                                                                \
  X(SEPaperHeight)                                                                                 \
  X(SEPaperWidth)                                                                                  \
  X(SETemplateHeight)                                                                              \
  X(SETemplateMargin)                                                                              \
  X(SETemplateWidth)                                                                               \
  X(SETextHeight)                                                                                  \
  X(SETextHorizontal)                                                                              \
  X(SETextRotate)                                                                                  \
  X(SETextVertical)                                                                                \
  X(SETextWidth)                                                                                   \
  X(acAlign)                                                                                       \
  X(acCopy)                                                                                        \
  X(acCut)                                                                                         \
  X(acDelete)                                                                                      \
  X(acFileSave)                                                                                    \
  X(acGroup)                                                                                       \
  X(acHelpersDots)                                                                                 \
  X(acHelpersGrid)                                                                                 \
  X(acHelpersNone)                                                                                 \
  X(acHelpersPattern)                                                                              \
  X(acMargin)                                                                                      \
  X(acMoveBack)                                                                                    \
  X(acMoveFwd)                                                                                     \
  X(acMoveToBg)                                                                                    \
  X(acMoveToFg)                                                                                    \
  X(acPageNext)                                                                                    \
  X(acPagePrev)                                                                                    \
  X(acPaste)                                                                                       \
  X(acRedo)                                                                                        \
  X(acRenderAtScreenRes)                                                                           \
  X(acShapeDelete)                                                                                 \
  X(acSnapToGrid)                                                                                  \
  X(acStepRotation)                                                                                \
  X(acStyleLayout)                                                                                 \
  X(acStyleNormal)                                                                                 \
  X(acUndo)                                                                                        \
  X(acUngroup)                                                                                     \
  X(miEdit)                                                                                        \
  X(miExportSheetPdf)                                                                              \
  X(miPopupAddFreehand)                                                                            \
  X(miPrint)                                                                                       \
  X(miSaveDesign)                                                                                  \
  X(miShape)                                                                                       \
  X(miShapeAddFreehand)                                                                            \
  X(miShapeAlign)                                                                                  \
  X(miView)                                                                                        \
  X(tbAdd)                                                                                         \
  X(tbAddPic)                                                                                      \
  X(tbAddText)                                                                                     \
  X(acAlignLft)                                                                                    \
  X(acAlignCtr)                                                                                    \
  X(acAlignRgt)                                                                                    \
  X(acAlignTop)                                                                                    \
  X(acAlignMid)                                                                                    \
  X(acAlignBtm)

// The underlying type is uint16_t, so the list must stay within 65535 entries for Count to fit.
enum class TControlId : uint16_t {
// Each X(name) becomes an enumerator spelled exactly as the name, so each entry must be a valid
// identifier, and a repeated name fails to compile as a duplicate enumerator. The macro is
// undefined straight after use so that its name does not leak into files that include this header.
#define TALLISYN_CONTROL_ENUM(name) name,
  // No entry has an initializer, so the values run 0, 1, 2 in list order, and Count, which comes
  // after the last entry, equals the number of controls. Count is a size for tables such as the
  // name array, not a control, and ControlName expects one of the listed ids.
  TALLISYN_DESIGNER_CONTROLS(TALLISYN_CONTROL_ENUM)
#undef TALLISYN_CONTROL_ENUM
      Count
};

// The control's object name in the window.
const char *ControlName(TControlId id);
