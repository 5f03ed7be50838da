unit secondunit;

{$mode objfpc}{$H+}

interface

uses
  Classes, SysUtils, Forms, Controls, StdCtrls;

type
  TSecondForm = class(TForm)
    CloseBut: TButton;
    procedure CloseButClick(Sender: TObject);
    procedure FormShow(Sender: TObject);
  public
    Shown: Integer;
    Closed: Integer;
  end;

var
  SecondForm: TSecondForm;

implementation

{$R *.lfm}

procedure TSecondForm.CloseButClick(Sender: TObject);
begin
  Inc(Closed);
  Close;
end;

procedure TSecondForm.FormShow(Sender: TObject);
begin
  Inc(Shown);
end;

end.
