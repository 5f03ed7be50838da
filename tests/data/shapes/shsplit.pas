unit ShSplit;
{ Message calls on lines that instrumenting splits after BEGIN or before END. }

{$mode objfpc}{$H+}

interface

procedure Pump;

implementation

uses
  Forms;

procedure Pump;
begin Application.ProcessMessages;
  Application.HandleMessage; Application.ProcessMessages; end;

end.
