/*
 * Builds the metaclass descriptions of the test classes and constructs the collections they own.
 * Each StaticClass builds its TMetaClass once, as a function-local static on first call, by
 * chaining TClassDecl declarations; ClassType in the header returns it. TSample declares one
 * property of each stored kind, from plain numbers, enums and sets through read-only sub-objects
 * and classes to a binary stream. TSampleModel owns two classes and a standalone TSample for
 * settings. A TSample owns a Kids class of TSmall, and gets a Registered class only once it sits
 * in a collection that has a model.
 */
#include "TestClasses.h"

namespace vev::test {

const TMetaClass& TFrame::StaticClass() {
  // Width is declared with getter and setter and followed by Default(0); Notes is declared with a
  // getter only, so the property works on the list object the getter returns.
  static const TMetaClass Class = TClassDecl<TFrame, TPublishedObject>("TFrame")
                                      .Prop("Width", &TFrame::Width, &TFrame::SetWidth)
                                      .Default(0)
                                      .Prop("Notes", &TFrame::Notes);
  return Class;
}

const TMetaClass& TSample::StaticClass() {
  // Colour's idents are listed in TColour's order (coRed = 0, coGreen = 1, coBlue = 2). Colour2 is
  // a plain int32 given ident names for two values. Derived, Frame, Lines, Action, Kids and
  // Registered have getters only. Thumb has no getter or setter here: it goes through WriteThumb
  // and ReadThumb as raw bytes.
  static const TMetaClass Class =
      TClassDecl<TSample, TXOMObject>("TSample")
          .Prop("Count", &TSample::Count, &TSample::SetCount)
          .Prop("Size", &TSample::Size, &TSample::SetSize)
          .Prop("Big", &TSample::Big, &TSample::SetBig)
          .Prop("Flag", &TSample::Flag, &TSample::SetFlag)
          .Prop("Colour", &TSample::Colour, &TSample::SetColour, {"coRed", "coGreen", "coBlue"})
          .SetOf("Style", &TSample::Style, &TSample::SetStyle,
                 {"fsBold", "fsItalic", "fsUnderline"})
          .Prop("Ratio", &TSample::Ratio, &TSample::SetRatio)
          .Prop("Gamma", &TSample::Gamma, &TSample::SetGamma)
          .Prop("Taken", &TSample::Taken, &TSample::SetTaken)
          .AsDateTime()
          .Prop("Price", &TSample::Price, &TSample::SetPrice)
          .AsCurrency()
          .Prop("Text", &TSample::Text, &TSample::SetText)
          .Prop("Colour2", &TSample::Colour2, &TSample::SetColour2)
          .Default(0)
          .Idents({{0x0000FF, "clRed"}, {0xFFFFFF, "clWhite"}})
          .Prop("Derived", &TSample::Derived)
          .Prop("Frame", &TSample::Frame)
          .Prop("Lines", &TSample::Lines)
          .Prop("Action", &TSample::Action)
          .Prop("Kids", &TSample::Kids)
          .Prop("Registered", &TSample::Registered)
          .Binary("Thumb", &TSample::WriteThumb, &TSample::ReadThumb);
  return Class;
}

// The Kids class is made with this object as its owner, so every TSample carries its own nested
// class of TSmall from construction on.
TSample::TSample() : FKids(std::make_unique<TXOMClass>(TSmall::StaticClass(), this, 0, "Kids")) {}

void TSample::AfterConstruction() {
  // The base step runs first so the object is fully set up before the model is looked up.
  TXOMObject::AfterConstruction();
  // Only an object whose collection belongs to a model gets a Registered class, created with the
  // model as owner; otherwise Registered() stays null.
  if (TOMModel* Model = Collection()->GetModel())
    FRegistered = std::make_unique<TXOMClass>(TSmall::StaticClass(), Model, 0, "Registered");
}

const TMetaClass& TSmall::StaticClass() {
  static const TMetaClass Class = TClassDecl<TSmall, TXOMObject>("TSmall")
                                      .Prop("Title", &TSmall::Title, &TSmall::SetTitle)
                                      .Prop("Path", &TSmall::Path, &TSmall::SetPath)
                                      .Prop("Width", &TSmall::Width, &TSmall::SetWidth)
                                      .Prop("Height", &TSmall::Height, &TSmall::SetHeight)
                                      .Prop("Rating", &TSmall::Rating, &TSmall::SetRating);
  return Class;
}

const TMetaClass& TSampleModel::StaticClass() {
  static const TMetaClass Class = TClassDecl<TSampleModel, TXOMModel>("TSampleModel")
                                      .Prop("Title", &TSampleModel::Title, &TSampleModel::SetTitle)
                                      .Prop("Samples", &TSampleModel::Samples)
                                      .Prop("Smalls", &TSampleModel::Smalls)
                                      .Prop("Settings", &TSampleModel::Settings);
  return Class;
}

// Both classes are created with the model as owner. FSettings is a TSample of its own and is never
// added to a class.
TSampleModel::TSampleModel()
    : FSamples(std::make_unique<TXOMClass>(TSample::StaticClass(), this, 0, "Samples")),
      FSmalls(std::make_unique<TXOMClass>(TSmall::StaticClass(), this, 0, "Smalls")),
      FSettings(std::make_unique<TSample>()) {}

TSampleModel::~TSampleModel() = default;

}  // namespace vev::test
